// EFI_HII_STRING_PROTOCOL over the HII database model's package lists.
#include <algorithm>
#include <cstring>

#include "sim/core/firmware.h"
#include "sim/core/service_entry.h"
#include "sim/modules/hii_database.h"
#include "sim/text/utf8.h"

namespace sim {

struct HiiStringMembers {
  // The package list `This` serves, or null for an unknown protocol or handle.
  static HiiPackageList* Enter(const char* member, const EFI_HII_STRING_PROTOCOL* This, EFI_HII_HANDLE handle,
                               Firmware** firmware) {
    *firmware = &EnterService(member, TPL_NOTIFY);
    HiiDatabase* database = HiiDatabase::Serving(This);
    return database == nullptr ? nullptr : database->Find(handle);
  }

  // Accepts a null package, so the result of Language can be passed straight in. The pointer
  // refers to the map's own string, not to a copy.
  static const std::u16string* Defined(const HiiStringPackage* package, EFI_STRING_ID id) {
    if (package == nullptr) return nullptr;
    auto text = package->strings.find(id);
    return text == package->strings.end() ? nullptr : &text->second;
  }

  // For id 5 with the text Boot in en-US, the recorded effect reads: 5 en-US "Boot".
  static void Record(Firmware& firmware, EFI_STRING_ID id, const HiiStringPackage& package,
                     const std::u16string& text) {
    firmware.Effects().Record(EffectKind::HiiStringChanged,
                              std::to_string(id) + " " + package.language + " \"" + Utf8(text) + "\"");
  }

  static EFI_STATUS EFIAPI NewString(const EFI_HII_STRING_PROTOCOL* This, EFI_HII_HANDLE PackageList,
                                     EFI_STRING_ID* StringId, const CHAR8* Language, const CHAR16*,
                                     const CHAR16* String, const EFI_FONT_INFO*) {
    Firmware* firmware = nullptr;
    HiiPackageList* list = Enter("EFI_HII_STRING_PROTOCOL.NewString", This, PackageList, &firmware);
    // Arguments are judged before the list, so a null argument with an unknown handle is
    // EFI_INVALID_PARAMETER, not EFI_NOT_FOUND.
    if (StringId == nullptr || Language == nullptr || String == nullptr) return EFI_INVALID_PARAMETER;
    if (list == nullptr) return EFI_NOT_FOUND;
    // Ids are 16 bits wide. One more increment would wrap to 0, which GetString and SetString
    // treat as no id.
    if (list->last_string_id == 0xFFFF) return EFI_OUT_OF_RESOURCES;
    HiiStringPackage* package = list->Language(Language);
    // Adding a package can move the others in the vector, so the pointer is taken only after the
    // push.
    if (package == nullptr) {
      // A language the list does not have yet gets a string package of its own.
      list->string_packages.push_back({Language, 0, {}});
      package = &list->string_packages.back();
    }
    *StringId = ++list->last_string_id;
    package->strings[*StringId] = String;
    Record(*firmware, *StringId, *package, String);
    return EFI_SUCCESS;
  }

  static EFI_STATUS EFIAPI GetString(const EFI_HII_STRING_PROTOCOL* This, const CHAR8* Language,
                                     EFI_HII_HANDLE PackageList, EFI_STRING_ID StringId, EFI_STRING String,
                                     UINTN* StringSize, EFI_FONT_INFO** StringFontInfo) {
    Firmware* firmware = nullptr;
    const HiiPackageList* list = Enter("EFI_HII_STRING_PROTOCOL.GetString", This, PackageList, &firmware);
    // A null buffer is allowed with a size of 0, which is how a caller asks for the size it needs.
    if (Language == nullptr || StringSize == nullptr || (String == nullptr && *StringSize != 0))
      return EFI_INVALID_PARAMETER;
    if (list == nullptr || StringId == 0 || StringId > list->last_string_id) return EFI_NOT_FOUND;
    const std::u16string* text = Defined(list->Language(Language), StringId);
    if (text == nullptr) {
      // An id no language defines is no string at all; one that others define is one that
      // this language lacks.
      const bool elsewhere =
          std::any_of(list->string_packages.begin(), list->string_packages.end(),
                      [&](const HiiStringPackage& other) { return other.strings.contains(StringId); });
      // If NewString added id 7 in en-US only, asking for it in fr-FR gives EFI_INVALID_LANGUAGE,
      // whether or not the list has a fr-FR package.
      return elsewhere ? EFI_INVALID_LANGUAGE : EFI_NOT_FOUND;
    }
    // Cleared before the size check, so a caller that only asks for the size gets the null too.
    if (StringFontInfo != nullptr) *StringFontInfo = nullptr;
    // A size in bytes with the terminator: Boot needs (4 + 1) * 2 = 10.
    const UINTN needed = (text->size() + 1) * sizeof(CHAR16);
    // Kept because the next line overwrites the caller's size with the needed one, on success as
    // well as on failure.
    const UINTN room = *StringSize;
    *StringSize = needed;
    // This also keeps a null buffer from the copy: null gets this far only with a size of 0, and
    // at least 2 bytes are needed.
    if (room < needed) return EFI_BUFFER_TOO_SMALL;
    std::memcpy(String, text->c_str(), needed);
    return EFI_SUCCESS;
  }

  static EFI_STATUS EFIAPI SetString(const EFI_HII_STRING_PROTOCOL* This, EFI_HII_HANDLE PackageList,
                                     EFI_STRING_ID StringId, const CHAR8* Language, const CHAR16* String,
                                     const EFI_FONT_INFO*) {
    Firmware* firmware = nullptr;
    HiiPackageList* list = Enter("EFI_HII_STRING_PROTOCOL.SetString", This, PackageList, &firmware);
    if (Language == nullptr || String == nullptr) return EFI_INVALID_PARAMETER;
    if (list == nullptr || StringId == 0 || StringId > list->last_string_id) return EFI_NOT_FOUND;
    HiiStringPackage* package = list->Language(Language);
    // Unlike NewString, this adds no language. An id in range that the language lacks so far does
    // become defined by the assignment below.
    if (package == nullptr) return EFI_NOT_FOUND;
    package->strings[StringId] = String;
    Record(*firmware, StringId, *package, String);
    return EFI_SUCCESS;
  }

  static EFI_STATUS EFIAPI GetLanguages(const EFI_HII_STRING_PROTOCOL* This, EFI_HII_HANDLE PackageList,
                                        CHAR8* Languages, UINTN* LanguagesSize) {
    Firmware* firmware = nullptr;
    const HiiPackageList* list = Enter("EFI_HII_STRING_PROTOCOL.GetLanguages", This, PackageList, &firmware);
    if (LanguagesSize == nullptr || (Languages == nullptr && *LanguagesSize != 0)) return EFI_INVALID_PARAMETER;
    // A list without a string package has no languages: UEFI's "no string package found".
    if (list == nullptr || list->string_packages.empty()) return EFI_NOT_FOUND;
    std::string languages;
    for (const HiiStringPackage& package : list->string_packages)
      languages += (languages.empty() ? "" : ";") + package.language;
    const UINTN needed = languages.size() + 1;
    const UINTN room = *LanguagesSize;
    *LanguagesSize = needed;
    if (room < needed) return EFI_BUFFER_TOO_SMALL;
    std::memcpy(Languages, languages.c_str(), needed);
    return EFI_SUCCESS;
  }

  static EFI_STATUS EFIAPI GetSecondaryLanguages(const EFI_HII_STRING_PROTOCOL*, EFI_HII_HANDLE, const CHAR8*, CHAR8*,
                                                 UINTN*) {
    // The call is still entered like the others, although the answer is the same for any
    // arguments.
    EnterService("EFI_HII_STRING_PROTOCOL.GetSecondaryLanguages", TPL_NOTIFY);
    return EFI_UNSUPPORTED;
  }
};

EFI_HII_STRING_PROTOCOL HiiDatabase::StringProtocol() {
  return {HiiStringMembers::NewString, HiiStringMembers::GetString, HiiStringMembers::SetString,
          HiiStringMembers::GetLanguages, HiiStringMembers::GetSecondaryLanguages};
}

}  // namespace sim
