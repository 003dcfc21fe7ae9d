#include "firmware_info_strings.h"

#include "hii_database.h"
#include "platform_values.h"
#include "string_package.h"

namespace fwtest {

namespace {

using namespace platform;

constexpr UINTN kLanguageCount = sizeof kDriverLanguageCodes / sizeof kDriverLanguageCodes[0];
constexpr UINTN kTextCount = sizeof kFirmwareInfoTexts / sizeof kFirmwareInfoTexts[0];
// The driver takes at most 31 characters of a text.
constexpr UINTN kTextCapacity = 32;

struct WideText {
  CHAR16 chars[kTextCapacity];
};

// The region's ASCII text at `offset`, widened; ends at the capacity at the latest.
WideText RegionText(UINTN offset) {
  const auto* ascii = reinterpret_cast<const UINT8*>(kFlashBase + kFirmwareInfoRegion.offset + offset);
  WideText text{};
  for (UINTN i = 0; i + 1 < kTextCapacity && ascii[i] != 0; ++i) text.chars[i] = ascii[i];
  return text;
}

}  // namespace

void CheckFirmwareInfoStrings(Report& report, const LoadedDriver& driver) {
  const RegisteredPackageList list = HiiPackageList();
  if (!report.Check(Text("the driver's package list is registered for its image in the platform's HII database"),
                    list.handle != nullptr && list.guid == kDriverPackageList && list.owner == driver.image,
                    list.handle == nullptr ? Text("no package list")
                                           : Text("package list ").AddGuid(list.guid).Add(" of another owner")))
    return;
  report.Check(Text("the driver's package list has its five languages"), HasDriverLanguages(HiiStrings(), list.handle),
               Text("other languages"));
  CheckStringsReadBack(report, HiiStrings(), list.handle, kPackageStrings);

  WideText texts[kTextCount];
  ExpectedString expected[kTextCount * kLanguageCount];
  UINTN count = 0;
  for (UINTN t = 0; t < kTextCount; ++t) {
    texts[t] = RegionText(kFirmwareInfoTexts[t].offset);
    report.Check(
        Text("the firmware information region holds a text at offset ").AddDecimal(kFirmwareInfoTexts[t].offset),
        texts[t].chars[0] != 0, Text("none"));
    for (const char* language : kDriverLanguageCodes)
      expected[count++] = {kFirmwareInfoTexts[t].string_id, language, texts[t].chars};
  }
  CheckStringsReadBack(report, HiiStrings(), list.handle, expected, count);
  report.Check(Text("the driver called no HII member beyond those a string package needs"), HiiUnservedCalls() == 0,
               Text("").AddDecimal(HiiUnservedCalls()).Add(" calls"));
}

}  // namespace fwtest
