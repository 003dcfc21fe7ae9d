// What the simulator's own tests share: a fresh firmware per test and protocol GUIDs of their own.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/status.h"
#include "sim/core/firmware.h"
#include "sim/text/device_path_text.h"
#include "sim/text/guid_text.h"
#include "sim/text/status_text.h"

// Statuses compared by name, so that a failure reads "EFI_NOT_FOUND" rather than a large number.
#define EXPECT_STATUS(expected, actual) EXPECT_EQ(sim::StatusName(expected), sim::StatusName(actual))
#define ASSERT_STATUS(expected, actual) ASSERT_EQ(sim::StatusName(expected), sim::StatusName(actual))

namespace sim_test {

inline constexpr EFI_GUID kProtocolA = {0xA0000001, 0x0001, 0x0001, {1, 2, 3, 4, 5, 6, 7, 8}};
inline constexpr EFI_GUID kProtocolB = {0xB0000002, 0x0002, 0x0002, {1, 2, 3, 4, 5, 6, 7, 8}};
inline constexpr EFI_GUID kProtocolC = {0xC0000003, 0x0003, 0x0003, {1, 2, 3, 4, 5, 6, 7, 8}};

class FirmwareTest : public ::testing::Test {
 protected:
  FirmwareTest() {
    sim::RegisterGuidName(kProtocolA, "ProtocolA");
    sim::RegisterGuidName(kProtocolB, "ProtocolB");
    sim::RegisterGuidName(kProtocolC, "ProtocolC");
  }

  // A new handle carrying one interface.
  EFI_HANDLE NewHandle(const EFI_GUID& protocol, void* interface = nullptr) {
    EFI_HANDLE handle = nullptr;
    EXPECT_STATUS(EFI_SUCCESS, bs->InstallProtocolInterface(&handle, &protocol, EFI_NATIVE_INTERFACE, interface));
    return handle;
  }

  // A new handle carrying a device path given in its text form (kept alive by the fixture).
  EFI_HANDLE NewPathHandle(const std::string& text, const EFI_GUID* also = nullptr) {
    EFI_DEVICE_PATH_PROTOCOL* path = Path(text);
    EFI_HANDLE handle = NewHandle(EFI_DEVICE_PATH_PROTOCOL_GUID, path);
    if (also != nullptr) {
      EXPECT_STATUS(EFI_SUCCESS, bs->InstallProtocolInterface(&handle, also, EFI_NATIVE_INTERFACE, nullptr));
    }
    return handle;
  }

  EFI_DEVICE_PATH_PROTOCOL* Path(const std::string& text) {
    paths_.push_back(sim::ParseDevicePath(text));
    return reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL*>(paths_.back().data());
  }

  std::vector<std::string> EffectTexts(sim::EffectKind kind) {
    std::vector<std::string> texts;
    for (const sim::Effect& effect : firmware.Effects().OfKind(kind)) texts.push_back(effect.text);
    return texts;
  }

  sim::Firmware firmware;
  EFI_BOOT_SERVICES* bs = firmware.BootServices();
  EFI_RUNTIME_SERVICES* rt = firmware.RuntimeServices();

 private:
  std::vector<std::vector<uint8_t>> paths_;
};

}  // namespace sim_test
