#include "console/component_name.h"

#include "lib/ascii.h"
#include "lib/driver_state.h"
#include "platform/status.h"

namespace pcm {

DRIVER_STATE constinit EFI_COMPONENT_NAME_PROTOCOL ConsoleComponentName = {GetDriverName, GetControllerName, "eng"};
DRIVER_STATE constinit EFI_COMPONENT_NAME2_PROTOCOL ConsoleComponentName2 = {GetDriverName, GetControllerName, "en"};

namespace {

// An ISO 639-2 code: three letters, and the codes of a list follow one another unseparated.
constexpr int kIso639CodeLength = 3;

// Length of the language that begins at `list`, up to the next ';' or the end.
UINT64 LanguageLength(const CHAR8* list) {
  UINT64 length = 0;
  while (list[length] != '\0' && list[length] != ';') ++length;
  return length;
}

const CHAR8* SkipSeparators(const CHAR8* list) {
  while (*list == ';') ++list;
  return list;
}

bool Iso639Supported(const CHAR8* language, const CHAR8* supported) {
  for (const CHAR8* code = supported; *code != '\0';) {
    if (LanguageMatch3(language, code)) return true;
    // A list cut short inside its last code still ends at its NUL.
    for (int i = 0; i < kIso639CodeLength && *code != '\0'; ++i) ++code;
  }
  return false;
}

bool Rfc4646Supported(const CHAR8* language, const CHAR8* supported) {
  for (const CHAR8* tag = supported; *tag != '\0';) {
    UINT64 length = LanguageLength(tag);
    if (AsciiCompareN(tag, language, length) == 0 && language[length] == '\0') return true;
    tag = SkipSeparators(tag + length);
  }
  return false;
}

// The first row with a language that `language` begins with.
const NameTableRow* RowFor(const CHAR8* language, const NameTableRow* table) {
  for (const NameTableRow* row = table; row->languages != nullptr; ++row) {
    for (const CHAR8* row_language = row->languages; *row_language != '\0';) {
      UINT64 length = LanguageLength(row_language);
      if (AsciiCompareN(row_language, language, length) == 0) return row;
      row_language = SkipSeparators(row_language + length);
    }
  }
  return nullptr;
}

}  // namespace

bool LanguageMatch3(const CHAR8* a, const CHAR8* b) {
  for (int i = 0; i < kIso639CodeLength; ++i) {
    if (a[i] != b[i]) return false;
    if (a[i] == '\0') return true;
  }
  return true;
}

EFI_STATUS LookupUnicodeName(const CHAR8* language, const CHAR8* supported, const NameTableRow* table,
                             const CHAR16** name, bool iso639) {
  if (language == nullptr || name == nullptr) return EFI_INVALID_PARAMETER;
  if (supported == nullptr || table == nullptr) return EFI_UNSUPPORTED;
  bool is_supported = iso639 ? Iso639Supported(language, supported) : Rfc4646Supported(language, supported);
  if (!is_supported) return EFI_UNSUPPORTED;
  const NameTableRow* row = RowFor(language, table);
  if (row == nullptr) return EFI_UNSUPPORTED;
  *name = row->name;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI GetDriverName(EFI_COMPONENT_NAME_PROTOCOL* instance, const CHAR8* language, CHAR16** driver_name) {
  // The protocol hands out a writable pointer; the name is the driver's constant all the same.
  return LookupUnicodeName(language, instance->SupportedLanguages, DriverNameTable,
                           const_cast<const CHAR16**>(driver_name), instance == &ConsoleComponentName);
}

EFI_STATUS EFIAPI GetControllerName(EFI_COMPONENT_NAME_PROTOCOL*, EFI_HANDLE, EFI_HANDLE, const CHAR8*, CHAR16**) {
  return EFI_UNSUPPORTED;
}

}  // namespace pcm
