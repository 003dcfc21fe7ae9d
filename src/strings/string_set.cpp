#include "strings/string_set.h"

#include "lib/ascii.h"
#include "lib/pool.h"
#include "platform/status.h"
#include "strings/hii_protocols.h"

namespace pcm {

namespace {

constexpr CHAR8 kLanguageSeparator = ';';

// Languages of the form x-UEFI-... belong to the firmware's own packages.
bool IsFirmwareLanguage(const CHAR8* language) {
  constexpr CHAR8 kPrefix[] = "x-UEFI";
  return AsciiCompareN(language, kPrefix, sizeof kPrefix - 1) == 0;
}

EFI_STATUS SetInLanguage(EFI_HII_HANDLE package_list, EFI_STRING_ID* id, const CHAR16* text, const CHAR8* language) {
  if (*id == 0) return HiiString->NewString(HiiString, package_list, id, language, nullptr, text, nullptr);
  return HiiString->SetString(HiiString, package_list, *id, language, text, nullptr);
}

}  // namespace

CHAR8* PackageLanguagesGet(EFI_HII_HANDLE package_list) {
  if (HiiString == nullptr) return nullptr;
  UINTN size = 0;
  if (HiiString->GetLanguages(HiiString, package_list, nullptr, &size) != EFI_BUFFER_TOO_SMALL) return nullptr;
  // One byte more than the firmware asks for, always zero: the list ends inside the buffer even
  // when the firmware fills all of it.
  PoolPtr<CHAR8> languages(static_cast<CHAR8*>(PoolAllocZero(size + 1)));
  if (!languages || EFI_ERROR(HiiString->GetLanguages(HiiString, package_list, languages.get(), &size))) return nullptr;
  return languages.release();
}

EFI_STRING_ID StringSetForLanguages(EFI_HII_HANDLE package_list, EFI_STRING_ID id, const CHAR16* text,
                                    const CHAR8* languages) {
  if (HiiString == nullptr) return 0;
  const bool from_package_list = languages == nullptr;
  PoolPtr<CHAR8> list(from_package_list ? PackageLanguagesGet(package_list)
                                        : static_cast<CHAR8*>(PoolAllocCopy(AsciiSize(languages), languages)));
  if (!list) return 0;

  EFI_STATUS status = EFI_INVALID_PARAMETER;  // what an empty list ends with
  CHAR8* language = list.get();
  while (*language != '\0') {
    CHAR8* end = language;
    while (*end != '\0' && *end != kLanguageSeparator) ++end;
    const bool last = *end == '\0';
    *end = '\0';
    if (!from_package_list || !IsFirmwareLanguage(language)) {
      status = SetInLanguage(package_list, &id, text, language);
      if (EFI_ERROR(status)) break;
    }
    if (last) break;
    language = end + 1;
  }
  return EFI_ERROR(status) ? 0 : id;
}

}  // namespace pcm
