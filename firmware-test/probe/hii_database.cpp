#include "hii_database.h"

#include "firmware.h"
#include "lib/mem.h"
#include "lib/pool.h"
#include "lib/unaligned.h"
#include "platform/status.h"
#include "platform_values.h"
#include "unexpected_call.h"

namespace fwtest {

namespace {

using namespace platform;

constexpr UINTN kLanguageCapacity = 8;
constexpr UINTN kLanguageCodeBytes = 16;
constexpr UINTN kHighestStringId = 64;
constexpr UINTN kSetTextCapacity = 1024;

// A string's UCS-2 text, NUL-terminated, at any alignment: in the list's copy or among the
// texts set since.
using StringText = const UINT8*;

struct LanguageStrings {
  char code[kLanguageCodeBytes];
  StringText strings[kHighestStringId + 1];  // by id; null where the language has none
};

struct PackageList {
  EFI_GUID guid;
  EFI_HANDLE owner;
  UINT8* copy;  // the list as registered, which the strings point into
  UINTN language_count;
  LanguageStrings languages[kLanguageCapacity];
  // Ids run from 1 to this in every language, defined there or not.
  UINTN last_id;
};

constinit PackageList list = {};
constinit bool registered = false;
// Set texts are kept until the end of the boot; the driver sets a few short ones.
constinit CHAR16 set_texts[kSetTextCapacity] = {};
constinit UINTN set_texts_used = 0;
constinit UINTN unserved_calls = 0;

void CountUnserved() { ++unserved_calls; }

UINTN TextLength(StringText text) {
  UINTN length = 0;
  while (pcm::LoadU16(text + 2 * length) != 0) ++length;
  return length;
}

// The same language code, without regard to case.
bool SameCode(const char* a, const char* b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; };
  for (; *a != '\0' && lower(*a) == lower(*b); ++a, ++b) {
  }
  return *a == '\0' && *b == '\0';
}

LanguageStrings* Language(const char* code) {
  for (UINTN i = 0; i < list.language_count; ++i)
    if (SameCode(list.languages[i].code, code)) return &list.languages[i];
  return nullptr;
}

// Reads one string package of `size` bytes at `package` into the list; false for one it cannot
// take.
bool ReadStringPackage(const UINT8* package, UINTN size) {
  const UINT32 header_size = pcm::LoadU32(package + kStringHeaderSizeOffset);
  const UINT32 blocks_offset = pcm::LoadU32(package + kStringInfoOffsetOffset);
  if (header_size <= kStringLanguageOffset || header_size > size || blocks_offset < header_size ||
      blocks_offset >= size || list.language_count == kLanguageCapacity)
    return false;
  LanguageStrings& language = list.languages[list.language_count];
  language = {};
  UINTN length = 0;
  for (; package[kStringLanguageOffset + length] != 0; ++length)
    if (kStringLanguageOffset + length + 1 >= header_size || length + 1 >= kLanguageCodeBytes) return false;
  pcm::MemCopy(language.code, package + kStringLanguageOffset, length);
  if (length == 0 || Language(language.code) != nullptr) return false;

  UINTN id = 1;
  for (UINTN at = blocks_offset; at < size;) {
    const UINT8 type = package[at++];
    if (type == kBlockEnd) {
      if (id - 1 > list.last_id) list.last_id = id - 1;
      ++list.language_count;
      return true;
    }
    if (type == kBlockSkip1 && at + 1 <= size) {
      id += package[at];
      at += 1;
    } else if (type == kBlockSkip2 && at + 2 <= size) {
      id += pcm::LoadU16(package + at);
      at += 2;
    } else if (type == kBlockStringUcs2 && id <= kHighestStringId) {
      language.strings[id++] = package + at;
      for (;; at += 2) {
        if (at + 2 > size) return false;
        if (pcm::LoadU16(package + at) == 0) break;
      }
      at += 2;
    } else {
      return false;
    }
    if (id > kHighestStringId + 1) return false;
  }
  return false;  // no end block
}

bool ReadPackageList(UINTN length) {
  for (UINTN at = kPackageListHeaderBytes; at + 4 <= length;) {
    const UINT32 header = pcm::LoadU32(list.copy + at);
    const UINT32 package_length = header & 0x00FFFFFF;
    const UINT8 type = static_cast<UINT8>(header >> 24);
    if (package_length < 4 || package_length > length - at) return false;
    if (type == kPackageTypeEnd) return at + package_length == length;
    if (type == kPackageTypeStrings && !ReadStringPackage(list.copy + at, package_length)) return false;
    at += package_length;
  }
  return false;  // no end package
}

EFI_STATUS EFIAPI NewPackageList(const EFI_HII_DATABASE_PROTOCOL* This, const EFI_HII_PACKAGE_LIST_HEADER* PackageList,
                                 EFI_HANDLE DriverHandle, EFI_HII_HANDLE* Handle);
EFI_STATUS EFIAPI GetString(const EFI_HII_STRING_PROTOCOL* This, const CHAR8* Language, EFI_HII_HANDLE PackageList,
                            EFI_STRING_ID StringId, EFI_STRING String, UINTN* StringSize,
                            EFI_FONT_INFO** StringFontInfo);
EFI_STATUS EFIAPI SetString(const EFI_HII_STRING_PROTOCOL* This, EFI_HII_HANDLE PackageList, EFI_STRING_ID StringId,
                            const CHAR8* Language, const CHAR16* String, const EFI_FONT_INFO* StringFontInfo);
EFI_STATUS EFIAPI GetLanguages(const EFI_HII_STRING_PROTOCOL* This, EFI_HII_HANDLE PackageList, CHAR8* Languages,
                               UINTN* LanguagesSize);

template <typename Function>
constexpr Function Unserved() {
  return Unexpected<CountUnserved, Function, EFI_UNSUPPORTED>();
}

constinit EFI_HII_DATABASE_PROTOCOL database = {NewPackageList,
                                                Unserved<EFI_HII_DATABASE_REMOVE_PACK>(),
                                                Unserved<EFI_HII_DATABASE_UPDATE_PACK>(),
                                                Unserved<EFI_HII_DATABASE_LIST_PACKS>(),
                                                Unserved<EFI_HII_DATABASE_EXPORT_PACKS>(),
                                                Unserved<EFI_HII_DATABASE_REGISTER_NOTIFY>(),
                                                Unserved<EFI_HII_DATABASE_UNREGISTER_NOTIFY>(),
                                                Unserved<EFI_HII_FIND_KEYBOARD_LAYOUTS>(),
                                                Unserved<EFI_HII_GET_KEYBOARD_LAYOUT>(),
                                                Unserved<EFI_HII_SET_KEYBOARD_LAYOUT>(),
                                                Unserved<EFI_HII_DATABASE_GET_PACK_HANDLE>()};
constinit EFI_HII_STRING_PROTOCOL strings = {Unserved<EFI_HII_NEW_STRING>(), GetString, SetString, GetLanguages,
                                             Unserved<EFI_HII_GET_2ND_LANGUAGES>()};

EFI_STATUS EFIAPI NewPackageList(const EFI_HII_DATABASE_PROTOCOL* This, const EFI_HII_PACKAGE_LIST_HEADER* PackageList,
                                 EFI_HANDLE DriverHandle, EFI_HII_HANDLE* Handle) {
  if (This != &database || PackageList == nullptr || Handle == nullptr) return EFI_INVALID_PARAMETER;
  if (registered) return EFI_OUT_OF_RESOURCES;
  const auto* bytes = reinterpret_cast<const UINT8*>(PackageList);
  const UINT32 length = pcm::LoadU32(bytes + sizeof(EFI_GUID));
  if (length < kPackageListHeaderBytes) return EFI_INVALID_PARAMETER;
  list = {};
  list.copy = static_cast<UINT8*>(pcm::PoolAllocCopy(length, bytes));
  if (list.copy == nullptr) return EFI_OUT_OF_RESOURCES;
  if (!ReadPackageList(length)) {
    static_cast<void>(pcm::PoolFree(list.copy));  // the probe's own buffer
    list = {};
    return EFI_INVALID_PARAMETER;
  }
  pcm::MemCopy(&list.guid, bytes, sizeof list.guid);
  list.owner = DriverHandle;
  registered = true;
  *Handle = &list;
  return EFI_SUCCESS;
}

// The list's strings of the language, or null with the status that says why not.
LanguageStrings* Strings(EFI_HII_HANDLE handle, const CHAR8* code, EFI_STRING_ID id, EFI_STATUS* status) {
  *status = EFI_NOT_FOUND;
  if (!registered || handle != &list || id == 0 || id > list.last_id) return nullptr;
  LanguageStrings* language = Language(code);
  if (language == nullptr) *status = EFI_INVALID_LANGUAGE;
  return language;
}

EFI_STATUS EFIAPI GetString(const EFI_HII_STRING_PROTOCOL* This, const CHAR8* Language, EFI_HII_HANDLE PackageList,
                            EFI_STRING_ID StringId, EFI_STRING String, UINTN* StringSize,
                            EFI_FONT_INFO** StringFontInfo) {
  if (This != &strings || Language == nullptr || StringSize == nullptr || (String == nullptr && *StringSize != 0))
    return EFI_INVALID_PARAMETER;
  EFI_STATUS status = EFI_SUCCESS;
  const LanguageStrings* language = Strings(PackageList, Language, StringId, &status);
  if (language == nullptr) return status;
  // An id this language leaves out is one it lacks, as long as another language defines it.
  StringText text = language->strings[StringId];
  if (text == nullptr) {
    for (UINTN i = 0; i < list.language_count; ++i)
      if (list.languages[i].strings[StringId] != nullptr) return EFI_INVALID_LANGUAGE;
    return EFI_NOT_FOUND;
  }
  const UINTN needed = (TextLength(text) + 1) * sizeof(CHAR16);
  const UINTN room = *StringSize;
  *StringSize = needed;
  if (room < needed) return EFI_BUFFER_TOO_SMALL;
  pcm::MemCopy(String, text, needed);
  if (StringFontInfo != nullptr) *StringFontInfo = nullptr;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI SetString(const EFI_HII_STRING_PROTOCOL* This, EFI_HII_HANDLE PackageList, EFI_STRING_ID StringId,
                            const CHAR8* Language, const CHAR16* String, const EFI_FONT_INFO* /*StringFontInfo*/) {
  if (This != &strings || Language == nullptr || String == nullptr) return EFI_INVALID_PARAMETER;
  EFI_STATUS status = EFI_SUCCESS;
  LanguageStrings* language = Strings(PackageList, Language, StringId, &status);
  if (language == nullptr) return status == EFI_INVALID_LANGUAGE ? EFI_NOT_FOUND : status;
  const UINTN characters = TextLength(reinterpret_cast<StringText>(String)) + 1;
  if (characters > kSetTextCapacity - set_texts_used) return EFI_OUT_OF_RESOURCES;
  CHAR16* copy = set_texts + set_texts_used;
  pcm::MemCopy(copy, String, characters * sizeof(CHAR16));
  set_texts_used += characters;
  language->strings[StringId] = reinterpret_cast<StringText>(copy);
  return EFI_SUCCESS;
}

// The list's language codes, separated by ';'.
EFI_STATUS EFIAPI GetLanguages(const EFI_HII_STRING_PROTOCOL* This, EFI_HII_HANDLE PackageList, CHAR8* Languages,
                               UINTN* LanguagesSize) {
  if (This != &strings || LanguagesSize == nullptr || (Languages == nullptr && *LanguagesSize != 0))
    return EFI_INVALID_PARAMETER;
  if (!registered || PackageList != &list) return EFI_NOT_FOUND;
  UINTN needed = 0;
  for (UINTN i = 0; i < list.language_count; ++i) {
    UINTN length = 0;
    while (list.languages[i].code[length] != '\0') ++length;
    needed += length + 1;  // its separator, or the final NUL
  }
  if (needed == 0) needed = 1;  // an empty list is its NUL alone
  const UINTN room = *LanguagesSize;
  *LanguagesSize = needed;
  if (room < needed) return EFI_BUFFER_TOO_SMALL;
  UINTN at = 0;
  for (UINTN i = 0; i < list.language_count; ++i) {
    for (const char* c = list.languages[i].code; *c != '\0'; ++c) Languages[at++] = *c;
    Languages[at++] = i + 1 < list.language_count ? ';' : '\0';
  }
  if (needed == 0) Languages[0] = '\0';
  return EFI_SUCCESS;
}

// Installs `interface` where the firmware has its own, or on a new handle when it has none.
[[nodiscard]] EFI_STATUS Replace(const EFI_GUID& protocol, void* interface) {
  pcm::PoolPtr<EFI_HANDLE> handles;
  UINTN count = 0;
  if (EFI_ERROR(firmware.boot->LocateHandleBuffer(ByProtocol, &protocol, nullptr, &count, handles.Out())) ||
      count == 0) {
    EFI_HANDLE handle = nullptr;
    return firmware.boot->InstallProtocolInterface(&handle, &protocol, EFI_NATIVE_INTERFACE, interface);
  }
  void* own = nullptr;
  EFI_STATUS status = firmware.boot->HandleProtocol(handles[0], &protocol, &own);
  if (EFI_ERROR(status)) return status;
  return firmware.boot->ReinstallProtocolInterface(handles[0], &protocol, own, interface);
}

}  // namespace

EFI_STATUS InstallHiiDatabase() {
  EFI_STATUS status = Replace(kHiiDatabaseProtocol, &database);
  return EFI_ERROR(status) ? status : Replace(kHiiStringProtocol, &strings);
}

RegisteredPackageList HiiPackageList() {
  return registered ? RegisteredPackageList{&list, list.guid, list.owner} : RegisteredPackageList{};
}

const EFI_HII_STRING_PROTOCOL* HiiStrings() { return &strings; }

UINTN HiiUnservedCalls() { return unserved_calls; }

}  // namespace fwtest
