// The driver loaded on a firmware with an HII database and, when a test gives one, a firmware
// information region in flash (with the flash device map, the PCD database that names it and
// the hash protocol the lookups need). Strings are read back through the HII string protocol.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sim/pi/firmware_info_flash.h"
#include "sim/pi/flash_candidates.h"
#include "sim/pi/platform_services.h"
#include "strings/boot_string_package.h"
#include "strings/string_package_startup.h"
#include "strings/string_registration.h"
#include "tests/support/boot_script_fixture.h"
#include "tests/support/simulated_firmware_test.h"

namespace strings_test {

inline constexpr const char* kBootLanguageList = "en-US;fr-FR;zh-TW;es-ES;zh-CN";

// A UEFI string package of `language` whose strings 1, 2, ... are `texts`, as UCS-2 blocks.
inline std::vector<uint8_t> StringPackage(const std::string& language, const std::vector<std::u16string>& texts) {
  std::vector<uint8_t> package(46, 0);
  package.insert(package.end(), language.begin(), language.end());
  package.push_back(0);
  const uint8_t header_size = static_cast<uint8_t>(package.size());
  for (const std::u16string& text : texts) {
    package.push_back(0x14);
    for (char16_t c : text) package.insert(package.end(), {static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8)});
    package.insert(package.end(), {0, 0});
  }
  package.push_back(0x00);
  const uint32_t length = static_cast<uint32_t>(package.size());
  package[0] = static_cast<uint8_t>(length);
  package[1] = static_cast<uint8_t>(length >> 8);
  package[3] = 0x04;
  package[4] = package[8] = header_size;
  package[44] = 1;
  return package;
}

// The packages one after the other behind their 32-bit length, as the driver keeps its own.
inline std::vector<uint8_t> PackageArray(const std::vector<std::vector<uint8_t>>& packages) {
  std::vector<uint8_t> array(4);
  for (const std::vector<uint8_t>& package : packages) array.insert(array.end(), package.begin(), package.end());
  const uint32_t length = static_cast<uint32_t>(array.size());
  for (int i = 0; i < 4; ++i) array[i] = static_cast<uint8_t>(length >> (8 * i));
  return array;
}

// The driver's package array as the image holds it once expanded.
inline std::vector<uint8_t> BootPackageArray() {
  std::vector<uint8_t> array(pcm::kBootStringPackageSize);
  pcm::BootStringPackageExpand(array.data());
  return array;
}

// Any GUID but the driver's, for the package lists tests register.
inline constexpr EFI_GUID kTestListGuid = {
    0x01234567, 0x89AB, 0xCDEF, {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}};

// A platform (which has an HII database) with, when given, the firmware information region in flash
// with what its lookup needs: the PCD database that names the flash device map, and the hash
// protocol that verifies the region.
inline sim::PlatformServicesConfig PlatformWith(const std::optional<std::vector<uint8_t>>& region) {
  sim::PlatformServicesConfig config;
  if (region) {
    config.flash = sim::FirmwareInfoFlash(*region);
    config.pcd = boot_test::WithRecordTokens(sim::FlashSupportTokens());
    config.hash = sim::Arrival::BeforeDriver;
  }
  return config;
}

class StringsTest : public test_support::SimulatedFirmwareTest {
 protected:
  EFI_STATUS Load(const std::optional<std::vector<uint8_t>>& region = std::nullopt) {
    return Load(PlatformWith(region));
  }
  EFI_STATUS Load(const sim::PlatformServicesConfig& config) {
    platform_ = std::make_unique<sim::PlatformServices>(firmware_, config);
    EFI_STATUS status = firmware_.LoadDriver(sim::LinkedDriver());
    SetPoolBaseline();
    return status;
  }

  sim::HiiDatabase& Hii() { return *platform_->Hii(); }
  EFI_HII_STRING_PROTOCOL* Strings() { return Hii().Strings(); }

  // The string as the HII database hands it out; the status when it does not.
  std::u16string Read(EFI_HII_HANDLE list, EFI_STRING_ID id, const char* language, EFI_STATUS* status = nullptr) {
    CHAR16 text[256];
    UINTN size = sizeof text;
    EFI_STATUS result = Strings()->GetString(Strings(), language, list, id, text, &size, nullptr);
    if (status != nullptr) *status = result;
    return EFI_ERROR(result) ? u"" : std::u16string(text);
  }
  std::u16string Read(EFI_STRING_ID id, const char* language) { return Read(pcm::StringPackageHandle, id, language); }

  std::unique_ptr<sim::PlatformServices> platform_;
};

}  // namespace strings_test
