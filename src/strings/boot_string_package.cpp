#include "strings/boot_string_package.h"

#include "lib/lz_codec.h"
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

struct PackageArray {
  UINT8 bytes[kBootStringPackageSize];
};
constexpr PackageArray kPackageArray = string_package::BuildPackageArray<PackageArray>(kBootLanguages, kLanguageCount);

// The image carries the array encoded: as it stands it would be more than a quarter of the image.
constexpr auto kEncoded = lz::Encode(kPackageArray.bytes);
constexpr lz::Stream<kEncoded.size> BootStringPackage = lz::Trimmed<kEncoded.size>(kEncoded);
static_assert(lz::DecodesTo(BootStringPackage.bytes, kPackageArray.bytes));

}  // namespace

void BootStringPackageExpand(UINT8* out) { lz::Decode(BootStringPackage.bytes, out, kBootStringPackageSize); }

}  // namespace pcm
