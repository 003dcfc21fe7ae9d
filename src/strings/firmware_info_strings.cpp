#include "strings/firmware_info_strings.h"

#include "platform/status.h"
#include "strings/boot_string_package.h"
#include "strings/firmware_info.h"
#include "strings/string_package_startup.h"
#include "strings/string_set.h"

namespace pcm {

namespace {

struct FilledString {
  FirmwareInfoKind kind;
  EFI_STRING_ID id;
};
constexpr FilledString kFilledStrings[] = {
    {FirmwareInfoKind::FirstText, FirmwareVersionStringId},
    {FirmwareInfoKind::SecondText, SecondIdentificationStringId},
    {FirmwareInfoKind::ThirdText, ThirdIdentificationStringId},
};

}  // namespace

EFI_STRING_ID FirmwareInfoStringsStartup(EFI_HII_HANDLE package_list) {
  EFI_STRING_ID result = 0;
  for (const FilledString& filled : kFilledStrings) {
    CHAR16 text[kFirmwareInfoStringCapacity];
    // Set anew on each pass, because FirmwareInfoGet overwrites it: after a 10-character text it
    // would be 11.
    UINT64 capacity = kFirmwareInfoStringCapacity;
    if (EFI_ERROR(FirmwareInfoGet(filled.kind, &capacity, text))) continue;
    result = StringSetForLanguages(package_list, filled.id, text, nullptr);
  }
  return result;
}

EFI_STATUS FirmwareInfoStringsStartup(EFI_HANDLE, EFI_SYSTEM_TABLE*) {
  // Which string was set last tells the sequence nothing: one left unread keeps the package's.
  static_cast<void>(FirmwareInfoStringsStartup(StringPackageHandle));
  return EFI_SUCCESS;
}

}  // namespace pcm
