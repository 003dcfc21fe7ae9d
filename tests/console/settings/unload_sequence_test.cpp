// Unloading as the unload build does it, with console devices connected: every controller handed
// back and both bindings and their names removed before the start-up is undone; or, when any of
// that fails, everything put back and the image kept loaded and working.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "boot/exit_boot_services.h"
#include "build_settings.h"
#include "platform/protocols/component_name.h"
#include "sim/devices/console_device.h"
#include "sim/text/report.h"
#include "tests/console/binding_fixture.h"
#include "tests/support/service_override.h"

static_assert(pcm::UnloadSupported, "built into the unload build only");

namespace console_test {
namespace {

using Strings = std::vector<std::string>;

// What the registration installs on each binding's handle.
const std::vector<EFI_GUID> kBindingProtocols = {EFI_DRIVER_BINDING_PROTOCOL_GUID, EFI_COMPONENT_NAME_PROTOCOL_GUID,
                                                 EFI_COMPONENT_NAME2_PROTOCOL_GUID};

// A keyboard that is always held (hot-plug), a terminal that both bindings hold (named in ConIn
// and ErrOut) and a keyboard named nowhere, which Start lists and lets go again.
class UnloadTest : public ConsoleDriverTest {
 protected:
  UnloadTest() {
    SetConsoleVariable(u"ConIn", sim::kSerialTerminalPath);
    SetConsoleVariable(u"ErrOut", sim::kSerialTerminalPath);
    for (const sim::ConsoleDevice* device : Devices()) EXPECT_STATUS(EFI_SUCCESS, Connect(device->Handle()));
  }

  std::vector<const sim::ConsoleDevice*> Devices() const { return {&usb_keyboard_, &terminal_, &ps2_keyboard_}; }

  // Each device's tags and what either binding holds of it, as the console multiplexer and the
  // firmware's disconnection see them.
  std::vector<Strings> Consoles() const {
    std::vector<Strings> consoles;
    for (const sim::ConsoleDevice* device : Devices()) {
      Strings seen = Tags(device->Handle());
      for (const std::string& open : DriverOpens(device->Handle()))
        if (open.find("GET_PROTOCOL") == std::string::npos) seen.push_back(open);
      consoles.push_back(seen);
    }
    return consoles;
  }

  // Which of the devices a device-list variable names, in any order: a device handed back and
  // taken up again is listed at the end.
  std::vector<bool> Listed(const std::u16string& name) const {
    std::vector<bool> listed;
    std::string paths = Variable(name).value_or("");
    for (const sim::ConsoleDevice* device : Devices())
      listed.push_back(paths.find(Printed(device->PathText())) != std::string::npos);
    return listed;
  }

  size_t HandlesWith(const EFI_GUID& protocol) const {
    size_t count = 0;
    for (EFI_HANDLE handle : firmware_.Handles()) count += firmware_.HasProtocol(handle, protocol);
    return count;
  }

  sim::ConsoleDevice usb_keyboard_{firmware_, sim::kUsbKeyboardPath, sim::ConsoleOffers::TextIn};
  sim::ConsoleDevice terminal_{firmware_, sim::kSerialTerminalPath, sim::ConsoleOffers::TextInAndOut};
  sim::ConsoleDevice ps2_keyboard_{firmware_, sim::kPs2KeyboardPath, sim::ConsoleOffers::TextIn};
};

TEST_F(UnloadTest, HandsBackEveryControllerThenRemovesBothBindingsAndTheirNamesThenUndoesTheStartup) {
  ASSERT_EQ(Consoles(),
            (std::vector<Strings>{{"ConInTag", "SimpleTextIn BY_DRIVER"},
                                  {"ConInTag", "ErrOutTag", "SimpleTextIn BY_DRIVER", "SimpleTextOut BY_DRIVER"},
                                  {}}));
  const std::string text_in = firmware_.HandleName(TextInAgent());
  const std::string text_out = firmware_.HandleName(TextOutAgent());
  size_t before = EffectCount();

  ASSERT_STATUS(EFI_SUCCESS, firmware_.UnloadDriver());

  EXPECT_EQ(Consoles(), (std::vector<Strings>{{}, {}, {}}));
  for (const EFI_GUID& protocol : kBindingProtocols) EXPECT_EQ(HandlesWith(protocol), 0u) << sim::GuidName(protocol);
  // Only the keyboard Start let go of is still listed: the others' Stop took them out.
  EXPECT_EQ(Listed(u"ConInDev"), (std::vector<bool>{false, false, true}));
  EXPECT_EQ(Listed(u"ConOutDev"), (std::vector<bool>{false, false, false}));
  EXPECT_EQ(Listed(u"ErrOutDev"), (std::vector<bool>{false, false, false}));
  EXPECT_FALSE(pcm::ExitBootServicesEvent.IsOpen());

  // In that order: the last tag goes before the first binding, the last name before the first
  // event the shutdown closes; the firmware takes the loaded image last.
  Strings order;
  const std::vector<sim::Effect>& entries = firmware_.Effects().Entries();
  for (size_t i = before; i < entries.size(); ++i) {
    if (entries[i].kind == sim::EffectKind::EventClosed) order.push_back("an event closed");
    if (entries[i].kind != sim::EffectKind::ProtocolUninstalled) continue;
    std::istringstream words(entries[i].text);
    std::string handle, protocol;
    words >> handle >> protocol;
    order.push_back(protocol.ends_with("Tag") ? "a tag" : protocol);
  }
  order.erase(std::unique(order.begin(), order.end()), order.end());
  EXPECT_EQ(order, (Strings{"a tag", "DriverBinding", "ComponentName", "ComponentName2", "DriverBinding",
                            "ComponentName", "ComponentName2", "an event closed", "LoadedImage"}));

  // A device that comes later finds no driver of the image to call.
  sim::ConsoleDevice late(firmware_, sim::kPcCardTerminalPath, sim::ConsoleOffers::TextOut);
  EXPECT_STATUS(EFI_NOT_FOUND, Connect(late.Handle()));
  EXPECT_EQ(Tags(late.Handle()), Strings{});
}

// The services a failing unload meets: the nth call fails, the others reach the firmware.
EFI_DISCONNECT_CONTROLLER firmware_disconnect = nullptr;
EFI_OPEN_PROTOCOL_INFORMATION firmware_open_information = nullptr;
int calls_until_failure = 0;

EFI_STATUS EFIAPI FailingDisconnect(EFI_HANDLE controller, EFI_HANDLE driver, EFI_HANDLE child) {
  if (--calls_until_failure == 0) return EFI_DEVICE_ERROR;
  return firmware_disconnect(controller, driver, child);
}

EFI_STATUS EFIAPI FailingOpenInformation(EFI_HANDLE handle, const EFI_GUID* protocol,
                                         EFI_OPEN_PROTOCOL_INFORMATION_ENTRY** entries, UINTN* count) {
  if (--calls_until_failure == 0) return EFI_OUT_OF_RESOURCES;
  return firmware_open_information(handle, protocol, entries, count);
}

enum class Failing { Disconnect, OpenInformation, TextInRemoval, TextOutRemoval };

struct UndoCase {
  const char* name;
  Failing failing;
  int call;  // which call of the service fails, from 1
  EFI_STATUS status;
};

// Disconnections go by binding, then by device: the USB keyboard's, the terminal's text input,
// then the terminal's text output. A binding another agent holds cannot be uninstalled.
const UndoCase kUndoCases[] = {
    {"FirstDisconnection", Failing::Disconnect, 1, EFI_DEVICE_ERROR},
    {"SecondDisconnection", Failing::Disconnect, 2, EFI_DEVICE_ERROR},
    {"TextOutDisconnection", Failing::Disconnect, 3, EFI_DEVICE_ERROR},
    {"WhoHoldsADevice", Failing::OpenInformation, 2, EFI_OUT_OF_RESOURCES},
    {"TextInRemoval", Failing::TextInRemoval, 0, EFI_INVALID_PARAMETER},
    {"TextOutRemoval", Failing::TextOutRemoval, 0, EFI_INVALID_PARAMETER},
};

class UnloadUndoTest : public UnloadTest, public testing::WithParamInterface<UndoCase> {
 protected:
  // Another module holding a binding's interface keeps the firmware from removing it.
  void HoldBinding(EFI_HANDLE binding_handle) {
    EFI_HANDLE holder = nullptr;
    ASSERT_STATUS(EFI_SUCCESS, firmware_.BootServices()->InstallProtocolInterface(
                                   &holder, &EFI_DEVICE_PATH_PROTOCOL_GUID, EFI_NATIVE_INTERFACE, nullptr));
    void* interface = nullptr;
    ASSERT_STATUS(EFI_SUCCESS,
                  firmware_.BootServices()->OpenProtocol(binding_handle, &EFI_DRIVER_BINDING_PROTOCOL_GUID, &interface,
                                                         holder, binding_handle, EFI_OPEN_PROTOCOL_BY_DRIVER));
    release_ = [this, holder, binding_handle] {
      EXPECT_STATUS(EFI_SUCCESS, firmware_.BootServices()->CloseProtocol(
                                     binding_handle, &EFI_DRIVER_BINDING_PROTOCOL_GUID, holder, binding_handle));
    };
  }

  EFI_STATUS UnloadFailing(const UndoCase& c) {
    EFI_BOOT_SERVICES* bs = firmware_.BootServices();
    firmware_disconnect = bs->DisconnectController;
    firmware_open_information = bs->OpenProtocolInformation;
    calls_until_failure = c.call;
    switch (c.failing) {
      case Failing::Disconnect: {
        ServiceOverride failing(bs->DisconnectController, FailingDisconnect);
        return firmware_.UnloadDriver();
      }
      case Failing::OpenInformation: {
        ServiceOverride failing(bs->OpenProtocolInformation, FailingOpenInformation);
        return firmware_.UnloadDriver();
      }
      case Failing::TextInRemoval: HoldBinding(TextInAgent()); break;
      case Failing::TextOutRemoval: HoldBinding(TextOutAgent()); break;
    }
    return firmware_.UnloadDriver();
  }

  std::function<void()> release_ = [] {};
};

TEST_P(UnloadUndoTest, PutsBackWhatItTookOutAndTheImageGoesOnWorking) {
  const UndoCase& c = GetParam();
  ASSERT_TRUE(pcm::ExitBootServicesEvent.IsOpen());
  const std::vector<Strings> consoles = Consoles();
  const std::vector<std::vector<bool>> listed = {Listed(u"ConInDev"), Listed(u"ConOutDev"), Listed(u"ErrOutDev")};

  size_t before = EffectCount();
  EXPECT_STATUS(c.status, UnloadFailing(c));
  // The keyboard that Start let go of is none of the unloading's business, either way.
  for (const std::string& open : EffectsSince(before, sim::EffectKind::ProtocolOpened))
    EXPECT_NE(open.rfind(firmware_.HandleName(ps2_keyboard_.Handle()) + " ", 0), 0u) << open;

  // Still loaded, with its start-up in place and its bindings installed as at registration.
  ASSERT_NE(firmware_.DriverImageHandle(), nullptr);
  EXPECT_NE(firmware_.LoadedImage()->Unload, nullptr);
  EXPECT_TRUE(pcm::ExitBootServicesEvent.IsOpen());
  EXPECT_EQ(TextInAgent(), firmware_.DriverImageHandle());
  EXPECT_EQ(TextInBinding(), &pcm::TextInBinding);
  EXPECT_EQ(TextOutBinding(), &pcm::TextOutBinding);
  for (EFI_HANDLE handle : {TextInAgent(), TextOutAgent()})
    for (const EFI_GUID& protocol : kBindingProtocols)
      EXPECT_TRUE(firmware_.HasProtocol(handle, protocol))
          << firmware_.HandleName(handle) << " " << sim::GuidName(protocol);
  EXPECT_EQ(HandlesWith(EFI_DRIVER_BINDING_PROTOCOL_GUID), 2u);
  // Every device as it was.
  EXPECT_EQ(Consoles(), consoles);
  EXPECT_EQ((std::vector<std::vector<bool>>{Listed(u"ConInDev"), Listed(u"ConOutDev"), Listed(u"ErrOutDev")}), listed);

  // A device that comes later is served.
  sim::ConsoleDevice late(firmware_, sim::kPcCardTerminalPath, sim::ConsoleOffers::TextOut);
  EXPECT_STATUS(EFI_SUCCESS, Connect(late.Handle()));
  EXPECT_EQ(Tags(late.Handle()), Strings{"ConOutTag"});

  // And once nothing is in the way, the image goes.
  release_();
  EXPECT_STATUS(EFI_SUCCESS, firmware_.UnloadDriver());
  EXPECT_EQ(Tags(late.Handle()), Strings{});
  EXPECT_EQ(HandlesWith(EFI_DRIVER_BINDING_PROTOCOL_GUID), 0u);
}

INSTANTIATE_TEST_SUITE_P(Failing, UnloadUndoTest, testing::ValuesIn(kUndoCases),
                         [](const testing::TestParamInfo<UndoCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace console_test
