// The console bindings as the firmware drives them: a device connected, then disconnected, and
// what the driver left on its handle and in the device lists each time.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "sim/devices/console_device.h"
#include "sim/devices/model_driver.h"
#include "tests/console/binding_fixture.h"
#include "tests/support/service_override.h"

namespace console_test {
namespace {

using Strings = std::vector<std::string>;

// No device is created at this path. It only fills console variables with something that is not
// the device under test.
constexpr char kOtherKeyboardPath[] = "PciRoot(0x0)/Pci(0x1F,0x0)/Acpi(PNP0303,0x1)";
constexpr char kUsbTerminalPath[] = "PciRoot(0x0)/Pci(0x14,0x0)/USB(0x5,0x0)";
// The first instance is a fixed keyboard and the USB node comes after the comma, so the hot-plug
// check has to go on past the end of the first instance.
constexpr char kUsbOnlyInSecondInstancePath[] =
    "PciRoot(0x0)/Pci(0x1F,0x0)/Acpi(PNP0303,0x2),PciRoot(0x0)/Pci(0x14,0x0)/USB(0x4,0x0)";

// A GET_PROTOCOL open stays on record after the binding is done with the device, so this entry
// remains on a released or stopped one. An empty list means that neither binding got as far as
// reading the path.
const Strings kDevicePathRead = {"DevicePath GET_PROTOCOL"};
const Strings kHeldForInput = {"DevicePath GET_PROTOCOL", "SimpleTextIn BY_DRIVER"};
const Strings kHeldForOutput = {"DevicePath GET_PROTOCOL", "SimpleTextOut BY_DRIVER"};

// One device and what Connect must leave behind. The name becomes part of the test's name, so it
// must be unique and hold only letters, digits and underscores.
struct InputCase {
  const char* name;
  const char* path;
  bool named_in_con_in;
  // Expected in the order Tags() reports them; the size is also the number of tag uninstalls
  // expected at Stop.
  Strings tags;
  bool listed;  // in ConInDev
  bool held;    // SimpleTextIn stays opened by the driver
};

// The parameter comes in through WithParamInterface because TestWithParam would bring in a second
// ::testing::Test base beside the fixture's.
class TextInBindingTest : public ConsoleDriverTest, public ::testing::WithParamInterface<InputCase> {};

// A named device is the second instance of ConIn, so the check walks past another device.
TEST_P(TextInBindingTest, StartMarksAndListsTheDeviceAndStopUndoesIt) {
  const InputCase& c = GetParam();
  // ConIn exists either way, so "not named" means a variable that names some other device, not a
  // missing one.
  if (c.named_in_con_in)
    SetConsoleVariable(u"ConIn", std::string(kOtherKeyboardPath) + "," + c.path);
  else
    SetConsoleVariable(u"ConIn", kOtherKeyboardPath);
  sim::ConsoleDevice device(firmware_, c.path, sim::ConsoleOffers::TextIn);

  ASSERT_STATUS(EFI_SUCCESS, Connect(device.Handle()));
  EXPECT_EQ(Tags(device.Handle()), c.tags);
  // When nothing is to be listed the variable must be absent altogether, not present and empty.
  EXPECT_EQ(Variable(u"ConInDev"), c.listed ? std::optional(Printed(c.path)) : std::nullopt);
  if (c.listed) EXPECT_EQ(VariableAttributes(u"ConInDev"), kDeviceListAttributes);
  EXPECT_EQ(DriverOpens(device.Handle()), c.held ? kHeldForInput : kDevicePathRead) << Describe();

  size_t before_stop = EffectCount();
  ASSERT_STATUS(EFI_SUCCESS, Disconnect(device.Handle()));
  EXPECT_EQ(Tags(device.Handle()), Strings{});
  EXPECT_EQ(DriverOpens(device.Handle()), kDevicePathRead);
  if (c.held) {
    // The count shows that each tag came off exactly once, which the empty Tags() above cannot
    // show by itself.
    EXPECT_EQ(TagUninstallsSince(before_stop, device.Handle()), c.tags.size());
    EXPECT_EQ(Variable(u"ConInDev"), std::nullopt) << "the last device taken out deletes the list";
  } else {
    // Released at Start, so the firmware has nothing to stop: the device stays listed.
    EXPECT_EQ(Variable(u"ConInDev"), Printed(c.path));
  }
}

// Hot-plug devices are always tagged and held, and listed only when named. Fixed devices are
// always listed, and tagged and held only when named. So Ps2KeyboardNotNamed ends up listed but
// released, and UsbKeyboardNotNamed held but unlisted.
INSTANTIATE_TEST_SUITE_P(
    Devices, TextInBindingTest,
    ::testing::Values(
        InputCase{"UsbKeyboardNotNamed", sim::kUsbKeyboardPath, false, {"ConInTag"}, false, true},
        InputCase{"UsbKeyboardNamed", sim::kUsbKeyboardPath, true, {"ConInTag"}, true, true},
        InputCase{"PcCardDeviceNotNamed", sim::kPcCardTerminalPath, false, {"ConInTag"}, false, true},
        InputCase{"HotPlugNodeOnlyInSecondInstance", kUsbOnlyInSecondInstancePath, false, {"ConInTag"}, false, true},
        InputCase{"Ps2KeyboardNotNamed", sim::kPs2KeyboardPath, false, {}, true, false},
        InputCase{"Ps2KeyboardNamed", sim::kPs2KeyboardPath, true, {"ConInTag"}, true, true}),
    [](const ::testing::TestParamInfo<InputCase>& info) { return info.param.name; });

// The output side has two variables, two lists and two tags, but a single open of SimpleTextOut
// serves them all.
struct OutputCase {
  const char* name;
  const char* path;
  bool named_in_con_out;
  bool named_in_err_out;
  Strings tags;
  bool in_con_out_dev;
  bool in_err_out_dev;
  bool held;  // SimpleTextOut stays opened by the driver
};

class TextOutBindingTest : public ConsoleDriverTest, public ::testing::WithParamInterface<OutputCase> {};

TEST_P(TextOutBindingTest, StartMarksAndListsTheDeviceAndStopUndoesIt) {
  const OutputCase& c = GetParam();
  // An unnamed device meets both situations here: ConOut is present with another path, while
  // ErrOut is absent.
  SetConsoleVariable(
      u"ConOut", c.named_in_con_out ? std::string(kOtherKeyboardPath) + "," + c.path : std::string(kOtherKeyboardPath));
  if (c.named_in_err_out) SetConsoleVariable(u"ErrOut", c.path);
  sim::ConsoleDevice device(firmware_, c.path, sim::ConsoleOffers::TextOut);

  ASSERT_STATUS(EFI_SUCCESS, Connect(device.Handle()));
  EXPECT_EQ(Tags(device.Handle()), c.tags);
  EXPECT_EQ(Variable(u"ConOutDev"), c.in_con_out_dev ? std::optional(Printed(c.path)) : std::nullopt);
  EXPECT_EQ(Variable(u"ErrOutDev"), c.in_err_out_dev ? std::optional(Printed(c.path)) : std::nullopt);
  for (const char16_t* list : {u"ConOutDev", u"ErrOutDev"})
    if (Variable(list)) EXPECT_EQ(VariableAttributes(list), kDeviceListAttributes);
  EXPECT_EQ(DriverOpens(device.Handle()), c.held ? kHeldForOutput : kDevicePathRead) << Describe();

  size_t before_stop = EffectCount();
  ASSERT_STATUS(EFI_SUCCESS, Disconnect(device.Handle()));
  EXPECT_EQ(Tags(device.Handle()), Strings{});
  EXPECT_EQ(DriverOpens(device.Handle()), kDevicePathRead);
  // SerialNamedNowhere is the one case that skips this: it was released at Start, so Disconnect
  // has nothing to undo.
  if (c.held) {
    EXPECT_EQ(TagUninstallsSince(before_stop, device.Handle()), c.tags.size());
    EXPECT_EQ(Variable(u"ConOutDev"), std::nullopt);
    EXPECT_EQ(Variable(u"ErrOutDev"), std::nullopt);
  }
}

// A fixed device enters both lists, gets a tag for each variable naming it, and is held if it got
// one. A hot-plug device gets ConOutTag whatever names it and enters only the lists whose variable
// names it. UsbTerminalNamedInErrOutOnly therefore has ConOutTag but appears in ErrOutDev alone.
INSTANTIATE_TEST_SUITE_P(
    Devices, TextOutBindingTest,
    ::testing::Values(
        OutputCase{"SerialNamedInErrOutOnly", sim::kSerialTerminalPath, false, true, {"ErrOutTag"}, true, true, true},
        OutputCase{"SerialNamedInConOutOnly", sim::kSerialTerminalPath, true, false, {"ConOutTag"}, true, true, true},
        OutputCase{
            "SerialNamedInBoth", sim::kSerialTerminalPath, true, true, {"ConOutTag", "ErrOutTag"}, true, true, true},
        OutputCase{"SerialNamedNowhere", sim::kSerialTerminalPath, false, false, {}, true, true, false},
        OutputCase{"UsbTerminalNamedInErrOutOnly", kUsbTerminalPath, false, true, {"ConOutTag"}, false, true, true},
        OutputCase{"UsbTerminalNamedNowhere", kUsbTerminalPath, false, false, {"ConOutTag"}, false, false, true},
        OutputCase{
            "PcCardTerminalNamedInConOut", sim::kPcCardTerminalPath, true, false, {"ConOutTag"}, true, false, true}),
    [](const ::testing::TestParamInfo<OutputCase>& info) { return info.param.name; });

TEST_F(ConsoleDriverTest, AControllerWithoutADevicePathIsNotSupported) {
  SetConsoleVariable(u"ConOut", sim::kSerialTerminalPath);
  sim::TextOutput pathless(firmware_, nullptr);

  // Called directly because ConnectController does not pass on the status of Supported; it reports
  // EFI_NOT_FOUND when no driver starts.
  EXPECT_STATUS(EFI_UNSUPPORTED, TextOutBinding()->Supported(TextOutBinding(), pathless.Handle(), nullptr));
  EXPECT_STATUS(EFI_NOT_FOUND, Connect(pathless.Handle()));
  EXPECT_EQ(DriverOpens(pathless.Handle()), Strings{});
  EXPECT_EQ(Variable(u"ConOutDev"), std::nullopt);
}

TEST_F(ConsoleDriverTest, ATextProtocolHeldByAnotherDriverIsRefused) {
  // Named in ConOut, this terminal would otherwise be tagged, listed and held, as in
  // SerialNamedInConOutOnly, so the refusal is due to the other driver's claim.
  SetConsoleVariable(u"ConOut", sim::kSerialTerminalPath);
  sim::ConsoleDevice terminal(firmware_, sim::kSerialTerminalPath, sim::ConsoleOffers::TextOut);
  sim::ModelDriver other(firmware_, "other console driver");
  ASSERT_STATUS(EFI_SUCCESS, other.Claim(terminal.Handle(), EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL_GUID));

  // A protocol can be open BY_DRIVER for one agent at a time, so the probing open fails with
  // EFI_ACCESS_DENIED.
  EXPECT_STATUS(EFI_ACCESS_DENIED, TextOutBinding()->Supported(TextOutBinding(), terminal.Handle(), nullptr));
  EXPECT_STATUS(EFI_NOT_FOUND, Connect(terminal.Handle()));
  EXPECT_EQ(Tags(terminal.Handle()), Strings{});
  // Not even the GET_PROTOCOL entry is there: the refusal comes before the device path is read.
  EXPECT_EQ(DriverOpens(terminal.Handle()), Strings{});
  EXPECT_EQ(Variable(u"ConOutDev"), std::nullopt);
}

// A device named in no variable is let go at Start; connecting it again finds it listed.
TEST_F(ConsoleDriverTest, ReconnectingAReleasedDeviceWritesNothing) {
  sim::ConsoleDevice keyboard(firmware_, sim::kPs2KeyboardPath, sim::ConsoleOffers::TextIn);
  ASSERT_STATUS(EFI_SUCCESS, Connect(keyboard.Handle()));

  // Marked after the first connect, whose own write of ConInDev would otherwise be counted.
  size_t before = EffectCount();
  ASSERT_STATUS(EFI_SUCCESS, Connect(keyboard.Handle()));
  EXPECT_EQ(VariableWritesSince(before, "ConInDev"), 0u);
  // Still a single instance: the path was found in the list and not appended again.
  EXPECT_EQ(Variable(u"ConInDev"), Printed(sim::kPs2KeyboardPath));
  EXPECT_EQ(DriverOpens(keyboard.Handle()), kDevicePathRead);
}

// Count every uninstall call and carry none out: an uninstall that fails leaves no effect, so
// only the calls themselves show one that should not have been made.
size_t uninstall_calls = 0;
// The signature and calling convention must match the boot service this replaces. A plain function
// can capture nothing, hence the counter at namespace scope.
EFI_STATUS EFIAPI CountedUninstall(EFI_HANDLE, const EFI_GUID*, VOID*) {
  ++uninstall_calls;
  return EFI_NOT_FOUND;
}
EFI_STATUS EFIAPI CountedUninstallMultiple(EFI_HANDLE, ...) {
  ++uninstall_calls;
  return EFI_INVALID_PARAMETER;
}

// Someone else took the mark off while the driver still held the device: Stop finds no tag to
// take off, and makes no uninstall call for it.
TEST_F(ConsoleDriverTest, StopOfAnUntaggedDeviceMakesNoUninstallCall) {
  sim::ConsoleDevice keyboard(firmware_, sim::kPs2KeyboardPath, sim::ConsoleOffers::TextIn);
  sim::ConsoleDevice terminal(firmware_, sim::kSerialTerminalPath, sim::ConsoleOffers::TextOut);
  struct Case {
    sim::ConsoleDevice& device;
    const char16_t* console_variable;
    const EFI_GUID* tag;
    const char16_t* device_list;
  };
  // Both devices are fixed, so naming each in its console variable is what gets it tagged and
  // held; an unnamed one would be released at Start and Stop would never run.
  for (const Case& c :
       {Case{keyboard, u"ConIn", &kConInTag, u"ConInDev"}, Case{terminal, u"ConOut", &kConOutTag, u"ConOutDev"}}) {
    SetConsoleVariable(c.console_variable, c.device.PathText());
    EFI_HANDLE device = c.device.Handle();
    ASSERT_STATUS(EFI_SUCCESS, Connect(device));
    // The argument list is the tag, its null interface, then the null that ends the list. This
    // must come before the overrides below, which would count the call and leave the tag in place.
    ASSERT_STATUS(EFI_SUCCESS, firmware_.BootServices()->UninstallMultipleProtocolInterfaces(
                                   device, c.tag, static_cast<void*>(nullptr), static_cast<void*>(nullptr)));

    uninstall_calls = 0;
    // Marked after the uninstall above so that its effect is not taken for one of the driver's.
    size_t before_stop = EffectCount();
    {
      // Both services are replaced because a tag can be taken off through either.
      ServiceOverride uninstall(firmware_.BootServices()->UninstallProtocolInterface, CountedUninstall);
      ServiceOverride uninstall_multiple(firmware_.BootServices()->UninstallMultipleProtocolInterfaces,
                                         CountedUninstallMultiple);
      ASSERT_STATUS(EFI_SUCCESS, Disconnect(device));
    }
    EXPECT_EQ(uninstall_calls, 0u);
    EXPECT_EQ(EffectsSince(before_stop, sim::EffectKind::ProtocolUninstalled), Strings{});
    // The missing tag does not cut Stop short: the text protocol is still closed and the device
    // still leaves its list.
    EXPECT_EQ(DriverOpens(device), kDevicePathRead);
    EXPECT_EQ(Variable(c.device_list), std::nullopt);
  }
}

// Tags and list edits may fail without failing Start: the device is still a console.
TEST_F(ConsoleDriverTest, FailedListWritesLeaveStartSuccessful) {
  SetConsoleVariable(u"ErrOut", sim::kSerialTerminalPath);
  sim::ConsoleDevice terminal(firmware_, sim::kSerialTerminalPath, sim::ConsoleOffers::TextOut);
  // ErrOut is in place by now, so the failure meets the driver's own list writes.
  firmware_.FailSetVariable(EFI_DEVICE_ERROR);

  EXPECT_STATUS(EFI_SUCCESS, Connect(terminal.Handle()));
  // Start writes the lists before it installs the tag, so the tag's presence shows that it carried
  // on after the failed writes.
  EXPECT_EQ(Tags(terminal.Handle()), Strings{"ErrOutTag"});
  EXPECT_EQ(DriverOpens(terminal.Handle()), kHeldForOutput);
  EXPECT_EQ(Variable(u"ConOutDev"), std::nullopt);

  // Writes still fail here, and Stop has to remove the tag all the same.
  EXPECT_STATUS(EFI_SUCCESS, Disconnect(terminal.Handle()));
  EXPECT_EQ(Tags(terminal.Handle()), Strings{});
  // EFI_SUCCESS turns the forced failure off again.
  firmware_.FailSetVariable(EFI_SUCCESS);
}

// A terminal offers both sides: each binding takes its own protocol as its own agent.
TEST_F(ConsoleDriverTest, BothBindingsServeOneTerminal) {
  SetConsoleVariable(u"ConIn", sim::kSerialTerminalPath);
  SetConsoleVariable(u"ConOut", sim::kSerialTerminalPath);
  sim::ConsoleDevice terminal(firmware_, sim::kSerialTerminalPath, sim::ConsoleOffers::TextInAndOut);

  ASSERT_STATUS(EFI_SUCCESS, Connect(terminal.Handle()));
  // ErrOut is not set, so ErrOutTag is missing even though ErrOutDev lists the terminal below.
  EXPECT_EQ(Tags(terminal.Handle()), (Strings{"ConInTag", "ConOutTag"}));
  // DevicePath appears twice because each binding reads it under its own agent handle; the text
  // protocols appear once each, held by the binding they belong to.
  EXPECT_EQ(DriverOpens(terminal.Handle()), (Strings{"DevicePath GET_PROTOCOL", "DevicePath GET_PROTOCOL",
                                                     "SimpleTextIn BY_DRIVER", "SimpleTextOut BY_DRIVER"}));
  for (const char16_t* list : {u"ConInDev", u"ConOutDev", u"ErrOutDev"})
    EXPECT_EQ(Variable(list), Printed(sim::kSerialTerminalPath));

  // No driver is named in the call, so this one disconnect stops both bindings.
  ASSERT_STATUS(EFI_SUCCESS, Disconnect(terminal.Handle()));
  EXPECT_EQ(Tags(terminal.Handle()), Strings{});
  for (const char16_t* list : {u"ConInDev", u"ConOutDev", u"ErrOutDev"}) EXPECT_EQ(Variable(list), std::nullopt);
}

}  // namespace
}  // namespace console_test
