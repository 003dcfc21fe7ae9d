// What became of the driver's string package on this firmware, seen through its HII database.
// The driver's packages hold SKIP2 blocks (four of the five); a database that refuses those
// refuses the driver's package list, and the driver's start-up then ends at its registration
// step, with nothing registered and no string set, while the consoles are still served. A
// database that takes them holds the list, and its strings read back as the driver built them.
#pragma once

#include "driver_image.h"
#include "platform/protocols/hii_string.h"
#include "report.h"

namespace fwtest {

void CheckStringPackage(Report& report, const LoadedDriver& driver);

// The driver's languages in the order of its packages, and some of its texts as literals: the
// driver's own tables could be wrong.
inline constexpr const char* kDriverLanguageCodes[] = {"en-US", "fr-FR", "zh-TW", "es-ES", "zh-CN"};
struct ExpectedString {
  EFI_STRING_ID id;
  const char* language;
  const CHAR16* text;
};
// Strings nothing on the platform replaces.
inline constexpr ExpectedString kPackageStrings[] = {
    {1, "en-US", u"English"},
    {1, "fr-FR", u"Français"},
    {24, "en-US", u"Tervane Version"},
    {24, "fr-FR", u"Version de Tervane"},
};

// The string protocol lists exactly the driver's languages for the package list.
bool HasDriverLanguages(const EFI_HII_STRING_PROTOCOL* strings, EFI_HII_HANDLE list);
// One check per string: it reads back as expected.
void CheckStringsReadBack(Report& report, const EFI_HII_STRING_PROTOCOL* strings, EFI_HII_HANDLE list,
                          const ExpectedString* expected, UINTN count);
template <UINTN N>
void CheckStringsReadBack(Report& report, const EFI_HII_STRING_PROTOCOL* strings, EFI_HII_HANDLE list,
                          const ExpectedString (&expected)[N]) {
  CheckStringsReadBack(report, strings, list, expected, N);
}

}  // namespace fwtest
