#include "strings/boot_string_package.h"

#include "strings/boot_strings.h"
#include "strings/string_package_builder.h"

namespace pcm {

namespace {

using string_package::DefinesExactly;
using string_package::PackageSize;

constexpr UINT64 kLanguageCount = sizeof kBootLanguages / sizeof kBootLanguages[0];
constexpr EFI_STRING_ID kLastId = string_package::LastStringId(kBootLanguages, kLanguageCount);

// What other firmware and the firmware information page rely on: which ids each language
// defines, and the packages' sizes byte for byte.
static_assert(kLastId == 41);
static_assert(DefinesExactly(kBootLanguages[0], {{1, 41}}), "en-US string ids");
static_assert(DefinesExactly(kBootLanguages[1], {{1, 9}, {20, 20}, {24, 39}}), "fr-FR string ids");
static_assert(DefinesExactly(kBootLanguages[2], {{1, 9}, {24, 39}}), "zh-TW string ids");
static_assert(DefinesExactly(kBootLanguages[3], {{1, 9}, {24, 39}}), "es-ES string ids");
static_assert(DefinesExactly(kBootLanguages[4], {{1, 9}, {24, 34}}), "zh-CN string ids");
static_assert(PackageSize(kBootLanguages[0], kLastId) == 2136, "en-US package length");
static_assert(PackageSize(kBootLanguages[1], kLastId) == 1832, "fr-FR package length");
static_assert(PackageSize(kBootLanguages[2], kLastId) == 1094, "zh-TW package length");
static_assert(PackageSize(kBootLanguages[3], kLastId) == 1918, "es-ES package length");
static_assert(PackageSize(kBootLanguages[4], kLastId) == 677, "zh-CN package length");
static_assert(string_package::PackageArraySize(kBootLanguages, kLanguageCount) == kBootStringPackageSize);

}  // namespace

constinit const BootStringPackageBytes BootStringPackage =
    string_package::BuildPackageArray<BootStringPackageBytes>(kBootLanguages, kLanguageCount);

}  // namespace pcm
