#include "console_scenario.h"

#include "console_checks.h"
#include "console_variables.h"
#include "firmware.h"
#include "platform/status.h"

namespace fwtest {

namespace {

using enum Device;

struct ConsoleSetting {
  const char* variable;
  DeviceList devices;
};

constexpr ConsoleSetting kConsoleSettings[] = {
    {"ConIn", {{UsbKeyboardInConIn, ClaimedKeyboardInConIn}}},
    // The text consoles on both displays count as named too: they lead to the same controller.
    {"ConOut", {{Display1InConOut}}},
    {"ErrOut", {{SerialTerminalInErrOut, UsbTextOutputInErrOut}}},
};

constexpr UINTN kDeviceListCount = 3;
constexpr const char* kDeviceListVariables[kDeviceListCount] = {"ConInDev", "ConOutDev", "ErrOutDev"};

enum class Action : UINT8 { Observe, Connect, Disconnect };

struct Step {
  Action action;
  Device device;
  // The device's state after the step; every other device keeps its state.
  DeviceState after;
  // ConInDev, ConOutDev and ErrOutDev after the step; an empty list means the variable is absent.
  DeviceList device_lists[kDeviceListCount];
};

constexpr DeviceList kAbsent = {};
constexpr DeviceList kK1 = {{UsbKeyboardInConIn}};
constexpr DeviceList kK1Ps2 = {{UsbKeyboardInConIn, Ps2Keyboard}};
constexpr DeviceList kPs2 = {{Ps2Keyboard}};
constexpr DeviceList kSerial = {{SerialTerminalInErrOut}};
constexpr DeviceList kSerialUsb = {{SerialTerminalInErrOut, UsbTextOutputInErrOut}};
constexpr DeviceList kSerialDisplays = {{SerialTerminalInErrOut, Display1InConOut, Display2}};
constexpr DeviceList kSerialUsbDisplays = {{SerialTerminalInErrOut, UsbTextOutputInErrOut, Display1InConOut, Display2}};

constexpr DeviceState kReleased = {kNoTags, false};

constexpr Step kSteps[] = {
    {Action::Observe, None, kReleased, {kAbsent, kAbsent, kAbsent}},
    // Hot-plug keyboards are always tagged and held; only the one named in ConIn is listed.
    {Action::Connect, UsbKeyboardInConIn, {kConInTag, true}, {kK1, kAbsent, kAbsent}},
    {Action::Connect, UsbKeyboard, {kConInTag, true}, {kK1, kAbsent, kAbsent}},
    // A fixed keyboard named nowhere is listed, then let go.
    {Action::Connect, Ps2Keyboard, kReleased, {kK1Ps2, kAbsent, kAbsent}},
    // Another driver holds it: the driver must not start on it, named in ConIn or not.
    {Action::Connect, ClaimedKeyboardInConIn, kReleased, {kK1Ps2, kAbsent, kAbsent}},
    // A fixed output is listed as both kinds of output, tagged only as what it is named.
    {Action::Connect, SerialTerminalInErrOut, {kErrOutTag, true}, {kK1Ps2, kSerial, kSerial}},
    // A hot-plug output is tagged as console output, and listed only where it is named.
    {Action::Connect, UsbTextOutputInErrOut, {kConOutTag, true}, {kK1Ps2, kSerial, kSerialUsb}},
    // A text console on a display lists the controller's display outputs in its stead.
    {Action::Connect, TextConsoleOnDisplay1, {kConOutTag, true}, {kK1Ps2, kSerialDisplays, kSerialUsbDisplays}},
    // The controller's outputs are listed already.
    {Action::Connect, TextConsoleOnDisplay2, {kConOutTag, true}, {kK1Ps2, kSerialDisplays, kSerialUsbDisplays}},
    // Removing a display's console takes every listed output of the same controller with it.
    {Action::Disconnect, TextConsoleOnDisplay2, kReleased, {kK1Ps2, kSerial, kSerialUsb}},
    {Action::Disconnect, TextConsoleOnDisplay1, kReleased, {kK1Ps2, kSerial, kSerialUsb}},
    {Action::Disconnect, UsbTextOutputInErrOut, kReleased, {kK1Ps2, kSerial, kSerial}},
    // The last device out deletes the list.
    {Action::Disconnect, SerialTerminalInErrOut, kReleased, {kK1Ps2, kAbsent, kAbsent}},
    {Action::Disconnect, UsbKeyboard, kReleased, {kK1Ps2, kAbsent, kAbsent}},
    {Action::Disconnect, UsbKeyboardInConIn, kReleased, {kPs2, kAbsent, kAbsent}},
    // The driver let the fixed keyboard go at start, so it has nothing to stop: it stays listed.
    {Action::Disconnect, Ps2Keyboard, kReleased, {kPs2, kAbsent, kAbsent}},
    // Connected again, it is listed once.
    {Action::Connect, Ps2Keyboard, kReleased, {kPs2, kAbsent, kAbsent}},
};

Text StepLabel(const Step& step) {
  switch (step.action) {
    case Action::Observe: return Text("before any connection");
    case Action::Connect: return Text("connect ").Add(DeviceName(step.device));
    case Action::Disconnect: return Text("disconnect ").Add(DeviceName(step.device));
  }
  return Text();
}

// Connects or disconnects the step's device and checks what the firmware reports where the
// outcome depends on the driver: a connection succeeds exactly when the driver may start on
// the device, a disconnection when the driver held it. With nothing held, the firmware's answer
// to a disconnection is its own affair.
void PerformAction(Report& report, const Text& label, const Step& step, const DeviceState& before) {
  EFI_HANDLE handle = HandleOf(step.device);
  if (step.action == Action::Connect) {
    EFI_STATUS status = firmware.boot->ConnectController(handle, nullptr, nullptr, FALSE);
    bool may_start = !ClaimedByAnotherDriver(step.device);
    report.Check(Text(label).Add(": ConnectController ").Add(may_start ? "succeeds" : "fails"),
                 EFI_ERROR(status) != may_start, Text("status ").AddHex(status));
  }
  if (step.action == Action::Disconnect) {
    EFI_STATUS status = firmware.boot->DisconnectController(handle, nullptr, nullptr);
    if (before.held) {
      report.Check(Text(label).Add(": DisconnectController succeeds"), status == EFI_SUCCESS,
                   Text("status ").AddHex(status));
    }
  }
}

void CheckConsoleSettingsUntouched(Report& report) {
  for (const ConsoleSetting& setting : kConsoleSettings) {
    VariableContents contents;
    ReadGlobalVariable(setting.variable, contents);
    bool same = contents.status == EFI_SUCCESS && PathOf(setting.devices).SameBytes(contents.data.get(), contents.size);
    Text detail = Text("status ").AddHex(contents.status);
    if (contents.status == EFI_SUCCESS) AddInstances(detail.Add(", holds "), contents.data.get(), contents.size);
    report.Check(Text(setting.variable).Add(" left as the platform set it"), same, detail);
  }
}

}  // namespace

void RunConsoleScenario(Report& report, const LoadedDriver& driver) {
  CreateTestPlatform(report);
  for (const ConsoleSetting& setting : kConsoleSettings) {
    SetConsoleVariable(report, setting.variable, PathOf(setting.devices));
  }

  DeviceState expected[kDeviceCount] = {};
  for (const Step& step : kSteps) {
    Text label = StepLabel(step);
    DeviceState& state = expected[static_cast<UINTN>(step.device)];
    PerformAction(report, label, step, state);
    state = step.after;
    for (UINTN i = 0; i < kDeviceListCount; ++i) {
      CheckDeviceListVariable(report, label, kDeviceListVariables[i], step.device_lists[i]);
    }
    CheckTags(report, label, expected);
    CheckOpens(report, label, driver, expected);
  }

  CheckConsoleSettingsUntouched(report);
  report.Check(Text("the driver never calls into the devices' protocols"), DeviceProtocolCalls() == 0,
               Text("calls ").AddDecimal(DeviceProtocolCalls()));
}

}  // namespace fwtest
