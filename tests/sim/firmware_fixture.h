// What the simulator's own tests share: a fresh firmware_ per test and protocol GUIDs of their own.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/text/device_path_text.h"
#include "sim/text/guid_text.h"
#include "tests/support/simulated_firmware_test.h"

namespace sim_test {

inline constexpr EFI_GUID kProtocolA = {0xA0000001, 0x0001, 0x0001, {1, 2, 3, 4, 5, 6, 7, 8}};
inline constexpr EFI_GUID kProtocolB = {0xB0000002, 0x0002, 0x0002, {1, 2, 3, 4, 5, 6, 7, 8}};
inline constexpr EFI_GUID kProtocolC = {0xC0000003, 0x0003, 0x0003, {1, 2, 3, 4, 5, 6, 7, 8}};

class FirmwareTest : public test_support::SimulatedFirmwareTest {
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
    for (const sim::Effect& effect : firmware_.Effects().OfKind(kind)) texts.push_back(effect.text);
    return texts;
  }

  EFI_BOOT_SERVICES* bs = firmware_.BootServices();
  EFI_RUNTIME_SERVICES* rt = firmware_.RuntimeServices();

 private:
  std::vector<std::vector<uint8_t>> paths_;
};

}  // namespace sim_test
