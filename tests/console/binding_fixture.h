// A simulated firmware with the console driver loaded, connecting and disconnecting controllers
// through the boot services exactly as a boot manager does. Every connect and disconnect is
// checked for what must hold whatever the device: no pool left behind, no event created, no
// firmware rule broken.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "console/registration.h"
#include "platform/protocols/driver_binding.h"
#include "platform/status.h"
#include "platform/tables/boot_services.h"
#include "sim/core/firmware.h"
#include "sim/text/device_path_text.h"
#include "sim/text/guid_text.h"
#include "sim/text/open_attributes_text.h"
#include "sim/text/report.h"
#include "tests/console/variable_attributes.h"
#include "tests/support/simulated_firmware_test.h"

namespace console_test {

// The tags the console multiplexer looks for, written out from their published values so that
// a wrong GUID in the driver shows.
inline constexpr EFI_GUID kConInTag = {0xD3B36F2B, 0xD551, 0x11D4, {0x9A, 0x46, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0x4D}};
inline constexpr EFI_GUID kConOutTag = {0xD3B36F2C, 0xD551, 0x11D4, {0x9A, 0x46, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0x4D}};
inline constexpr EFI_GUID kErrOutTag = {0xD3B36F2D, 0xD551, 0x11D4, {0x9A, 0x46, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0x4D}};

// A path as the firmware prints it back ("Acpi(PNP0501,0x0)" reads "Serial(0x0)"), for
// comparing with variables.
inline std::string Printed(const std::string& paths) { return sim::DevicePathToText(sim::ParseDevicePath(paths)); }

class ConsoleDriverTest : public test_support::SimulatedFirmwareTest {
 protected:
  ConsoleDriverTest() {
    sim::RegisterGuidName(kConInTag, "ConInTag");
    sim::RegisterGuidName(kConOutTag, "ConOutTag");
    sim::RegisterGuidName(kErrOutTag, "ErrOutTag");
    EXPECT_STATUS(EFI_SUCCESS, firmware_.LoadDriver(sim::LinkedDriver()));
    SetPoolBaseline();
  }

  // ConnectController (not recursive) and DisconnectController of every driver holding the
  // controller, as a boot manager calls them.
  EFI_STATUS Connect(EFI_HANDLE controller) {
    return Checked("ConnectController",
                   [&] { return firmware_.BootServices()->ConnectController(controller, nullptr, nullptr, FALSE); });
  }
  EFI_STATUS Disconnect(EFI_HANDLE controller) {
    return Checked("DisconnectController",
                   [&] { return firmware_.BootServices()->DisconnectController(controller, nullptr, nullptr); });
  }

  void SetConsoleVariable(const std::u16string& name, const std::string& paths) {
    firmware_.SetVariable(name, EFI_GLOBAL_VARIABLE, kPlatformVariableAttributes, sim::ParseDevicePath(paths));
  }
  void SetDeviceList(const std::u16string& name, const std::string& paths) {
    firmware_.SetVariable(name, EFI_GLOBAL_VARIABLE, kDeviceListAttributes, sim::ParseDevicePath(paths));
  }

  // A global variable in text form (instances separated by commas), or nullopt when absent.
  std::optional<std::string> Variable(const std::u16string& name) const {
    std::optional<sim::Variable> variable = firmware_.GetVariable(name, EFI_GLOBAL_VARIABLE);
    if (!variable) return std::nullopt;
    return sim::DevicePathToText(variable->data);
  }
  std::optional<UINT32> VariableAttributes(const std::u16string& name) const {
    std::optional<sim::Variable> variable = firmware_.GetVariable(name, EFI_GLOBAL_VARIABLE);
    if (!variable) return std::nullopt;
    return variable->attributes;
  }

  // The tags on the controller, as "ConInTag" ..., in the order the multiplexer knows them.
  std::vector<std::string> Tags(EFI_HANDLE controller) const {
    std::vector<std::string> tags;
    for (const EFI_GUID* tag : {&kConInTag, &kConOutTag, &kErrOutTag})
      if (firmware_.HasProtocol(controller, *tag)) tags.push_back(sim::GuidName(*tag));
    return tags;
  }

  // Every open either binding holds on the controller, as "SimpleTextOut BY_DRIVER".
  std::vector<std::string> DriverOpens(EFI_HANDLE controller) const {
    std::vector<std::string> opens;
    for (const EFI_GUID& protocol : firmware_.ProtocolsOn(controller)) {
      for (const EFI_OPEN_PROTOCOL_INFORMATION_ENTRY& open : firmware_.OpenInfo(controller, protocol)) {
        bool ours = open.AgentHandle == TextInAgent() || open.AgentHandle == TextOutAgent();
        if (!ours) continue;
        EXPECT_EQ(open.ControllerHandle, controller) << "an open of the driver names another controller";
        opens.push_back(sim::GuidName(protocol) + " " + sim::OpenAttributesText(open.Attributes));
      }
    }
    return opens;
  }

  // The texts of the effects of one kind recorded from index `first` on.
  std::vector<std::string> EffectsSince(size_t first, sim::EffectKind kind) {
    std::vector<std::string> texts;
    const std::vector<sim::Effect>& entries = firmware_.Effects().Entries();
    for (size_t i = first; i < entries.size(); ++i)
      if (entries[i].kind == kind) texts.push_back(entries[i].text);
    return texts;
  }
  size_t EffectCount() { return firmware_.Effects().Entries().size(); }

  // Writes and deletions of the named variable recorded from index `first` on.
  size_t VariableWritesSince(size_t first, const std::string& name) {
    size_t writes = 0;
    for (sim::EffectKind kind : {sim::EffectKind::VariableWritten, sim::EffectKind::VariableDeleted})
      for (const std::string& text : EffectsSince(first, kind)) writes += text.rfind(name + " ", 0) == 0;
    return writes;
  }

  // Tags taken off the controller from index `first` on.
  size_t TagUninstallsSince(size_t first, EFI_HANDLE controller) {
    size_t uninstalls = 0;
    for (const EFI_GUID* tag : {&kConInTag, &kConOutTag, &kErrOutTag}) {
      std::string text = firmware_.HandleName(controller) + " " + sim::GuidName(*tag) + " null";
      for (const std::string& effect : EffectsSince(first, sim::EffectKind::ProtocolUninstalled))
        uninstalls += effect == text;
    }
    return uninstalls;
  }

  EFI_HANDLE TextInAgent() const { return pcm::TextInBinding.DriverBindingHandle; }
  EFI_HANDLE TextOutAgent() const { return pcm::TextOutBinding.DriverBindingHandle; }
  // The bindings as the firmware finds them on their handles.
  EFI_DRIVER_BINDING_PROTOCOL* TextInBinding() const { return BindingOn(TextInAgent()); }
  EFI_DRIVER_BINDING_PROTOCOL* TextOutBinding() const { return BindingOn(TextOutAgent()); }

  std::string Describe() const { return sim::DescribeHandleDatabase(firmware_); }

 private:
  EFI_DRIVER_BINDING_PROTOCOL* BindingOn(EFI_HANDLE handle) const {
    return static_cast<EFI_DRIVER_BINDING_PROTOCOL*>(firmware_.InterfaceOn(handle, EFI_DRIVER_BINDING_PROTOCOL_GUID));
  }

  // The driver keeps no memory and no events of its own across its binding operations.
  template <class Call>
  EFI_STATUS Checked(const char* service, Call call) {
    size_t pool_before = firmware_.LivePoolAllocations();
    size_t events_before = firmware_.OpenEvents();
    EFI_STATUS status = call();
    EXPECT_EQ(firmware_.LivePoolAllocations(), pool_before) << service << " left pool behind";
    EXPECT_EQ(firmware_.OpenEvents(), events_before) << service << " left an event behind";
    return status;
  }
};

}  // namespace console_test
