// The driver's names for the firmware and its user interface: one English name through both
// component name protocols, and no names for controllers.
#pragma once

#include "platform/protocols/component_name.h"

namespace pcm {

// One row of a name table: the languages it answers for (";"-separated) and the name. A row
// whose language list is null ends the table.
struct NameTableRow {
  const CHAR8* languages;
  const CHAR16* name;
};

inline constexpr NameTableRow DriverNameTable[] = {
    {"eng;en", u"Platform Console Management Driver"},
    {nullptr, nullptr},
};

// The same two records serve both driver bindings. ConsoleComponentName speaks ISO 639-2
// codes ("eng"), ConsoleComponentName2 RFC 4646 tags ("en").
extern EFI_COMPONENT_NAME_PROTOCOL ConsoleComponentName;
extern EFI_COMPONENT_NAME2_PROTOCOL ConsoleComponentName2;

// The name returned points into DriverNameTable; the caller must neither change nor free it.
[[nodiscard]] EFI_STATUS EFIAPI GetDriverName(EFI_COMPONENT_NAME_PROTOCOL* instance, const CHAR8* language,
                                              CHAR16** driver_name);

// The driver names no controllers: always EFI_UNSUPPORTED, nothing written.
[[nodiscard]] EFI_STATUS EFIAPI GetControllerName(EFI_COMPONENT_NAME_PROTOCOL* instance, EFI_HANDLE controller,
                                                  EFI_HANDLE child, const CHAR8* language, CHAR16** controller_name);

// Looks `language` up in `table` once `supported` lists it: an ISO 639-2 list is a run of
// three-letter codes of which the language's first three characters must be one; an RFC 4646
// list holds ";"-separated tags of which the language must be one exactly. A row answers when
// the language begins with one of its languages.
[[nodiscard]] EFI_STATUS LookupUnicodeName(const CHAR8* language, const CHAR8* supported, const NameTableRow* table,
                                           const CHAR16** name, bool iso639);

// True when the first three characters of both are the same; a NUL counts as a character and
// ends the comparison, so neither string is read past its end.
bool LanguageMatch3(const CHAR8* a, const CHAR8* b);

}  // namespace pcm
