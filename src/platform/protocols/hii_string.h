// EFI_HII_STRING_PROTOCOL: reading and writing the strings of registered string packages, one
// RFC 4646 language at a time.
#pragma once

#include "hii_database.h"

// Describes the string service on top of the HII database, where a text is named by the handle of
// a package list, a string id and a language. NewString hands out the id that GetString and
// SetString take later. GetLanguages and GetSecondaryLanguages tell which languages a list offers.
inline constexpr EFI_GUID EFI_HII_STRING_PROTOCOL_GUID = {
    0x0FD96974, 0x23AA, 0x4CDC, {0xB9, 0xCB, 0x98, 0xD1, 0x77, 0x50, 0x32, 0x2A}};

// Naturally aligned, unlike the package records; FontName runs on past its declared element.
struct EFI_FONT_INFO {
  EFI_HII_FONT_STYLE FontStyle;
  UINT16 FontSize;
  // A name of n characters makes the record 6 + 2 * (n + 1) bytes long, so sizeof covers an empty
  // name only and must not be used to copy a record.
  CHAR16 FontName[1];
};
static_assert(offsetof(EFI_FONT_INFO, FontName) == 6);
static_assert(sizeof(EFI_FONT_INFO) == 8);

struct EFI_HII_STRING_PROTOCOL;

typedef EFI_STATUS(EFIAPI* EFI_HII_NEW_STRING)(const EFI_HII_STRING_PROTOCOL* This, EFI_HII_HANDLE PackageList,
                                               EFI_STRING_ID* StringId, const CHAR8* Language,
                                               const CHAR16* LanguageName, const CHAR16* String,
                                               const EFI_FONT_INFO* StringFontInfo);
// Language comes before PackageList here, the reverse of NewString. StringSize holds the size of
// String in bytes; if that is too small, the call gives EFI_BUFFER_TOO_SMALL and stores the size
// needed. StringFontInfo is a pointer to a pointer because the callee allocates that record.
typedef EFI_STATUS(EFIAPI* EFI_HII_GET_STRING)(const EFI_HII_STRING_PROTOCOL* This, const CHAR8* Language,
                                               EFI_HII_HANDLE PackageList, EFI_STRING_ID StringId, EFI_STRING String,
                                               UINTN* StringSize, EFI_FONT_INFO** StringFontInfo);
typedef EFI_STATUS(EFIAPI* EFI_HII_SET_STRING)(const EFI_HII_STRING_PROTOCOL* This, EFI_HII_HANDLE PackageList,
                                               EFI_STRING_ID StringId, const CHAR8* Language, const CHAR16* String,
                                               const EFI_FONT_INFO* StringFontInfo);
typedef EFI_STATUS(EFIAPI* EFI_HII_GET_LANGUAGES)(const EFI_HII_STRING_PROTOCOL* This, EFI_HII_HANDLE PackageList,
                                                  CHAR8* Languages, UINTN* LanguagesSize);
typedef EFI_STATUS(EFIAPI* EFI_HII_GET_2ND_LANGUAGES)(const EFI_HII_STRING_PROTOCOL* This, EFI_HII_HANDLE PackageList,
                                                      const CHAR8* PrimaryLanguage, CHAR8* SecondaryLanguages,
                                                      UINTN* SecondaryLanguagesSize);

struct EFI_HII_STRING_PROTOCOL {
  EFI_HII_NEW_STRING NewString;
  EFI_HII_GET_STRING GetString;
  EFI_HII_SET_STRING SetString;
  EFI_HII_GET_LANGUAGES GetLanguages;
  EFI_HII_GET_2ND_LANGUAGES GetSecondaryLanguages;
};
static_assert(offsetof(EFI_HII_STRING_PROTOCOL, SetString) == 0x10);
static_assert(offsetof(EFI_HII_STRING_PROTOCOL, GetLanguages) == 0x18);
static_assert(sizeof(EFI_HII_STRING_PROTOCOL) == 0x28);

template <>
struct ProtocolGuid<EFI_HII_STRING_PROTOCOL> {
  static constexpr const EFI_GUID& value = EFI_HII_STRING_PROTOCOL_GUID;
};
