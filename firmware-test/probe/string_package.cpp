#include "string_package.h"

#include "firmware.h"
#include "lib/ascii.h"
#include "lib/mem.h"
#include "lib/pool.h"
#include "lib/protocols.h"
#include "platform/protocols/hii_string.h"
#include "platform/status.h"
#include "shared_values.h"
#include "strings/string_package_builder.h"

namespace fwtest {

namespace {

using pcm::string_package::ByteWriter;

// A package list of one string package; room for the probe's, the rest left zero.
struct ListBytes {
  UINT8 bytes[128];
};

constexpr ListBytes BuildList(const EFI_GUID& guid, const pcm::LanguageStrings& strings, EFI_STRING_ID last_id) {
  ListBytes list{};
  ByteWriter out(list.bytes);
  out.U32(guid.Data1);
  out.U16(guid.Data2);
  out.U16(guid.Data3);
  for (UINT8 byte : guid.Data4) out.U8(byte);
  out.U32(0);  // the length, once known
  pcm::string_package::WritePackage(out, strings, last_id);
  out.U32(EfiHiiPackageHeader(sizeof(EFI_HII_PACKAGE_HEADER), EFI_HII_PACKAGE_END).LengthAndType);
  out.PatchU32(offsetof(EFI_HII_PACKAGE_LIST_HEADER, PackageLength), out.Size());
  return list;
}

// The probe's own package lists: one that skips string 2 tells a database that takes SKIP2
// blocks from one that refuses them; one without tells whether the probe finds a package list
// by its owner at all.
constexpr pcm::StringText kSkippingTexts[] = {{1, u"one"}, {3, u"three"}};
constexpr pcm::StringText kPlainTexts[] = {{1, u"one"}, {2, u"two"}};
constexpr ListBytes kSkippingList =
    BuildList({0x5C0F6E2A, 0x7A51, 0x4F0B, {0x9D, 0x1E, 0x62, 0x3A, 0x48, 0x0C, 0x21, 0x57}},
              pcm::Strings("en-US", kSkippingTexts), 3);
constexpr ListBytes kPlainList =
    BuildList({0x5C0F6E2B, 0x7A51, 0x4F0B, {0x9D, 0x1E, 0x62, 0x3A, 0x48, 0x0C, 0x21, 0x57}},
              pcm::Strings("en-US", kPlainTexts), 2);

// No flash device map here, so no identification text replaces the package's own.
constexpr ExpectedString kPlaceholderStrings[] = {{21, "en-US", u"(none)"}};

struct Hii {
  EFI_HII_DATABASE_PROTOCOL* database = nullptr;
  EFI_HII_STRING_PROTOCOL* strings = nullptr;
};

// Registers one of the probe's lists for the probe's image; null when the database refuses it.
EFI_HII_HANDLE Register(const Hii& hii, const ListBytes& list) {
  EFI_HII_HANDLE handle = nullptr;
  const auto* header = reinterpret_cast<const EFI_HII_PACKAGE_LIST_HEADER*>(list.bytes);
  return EFI_ERROR(hii.database->NewPackageList(hii.database, header, firmware.probe_image, &handle)) ? nullptr
                                                                                                      : handle;
}

void Unregister(const Hii& hii, EFI_HII_HANDLE handle) {
  // The probe's list has served its purpose; a firmware that keeps it harms nothing.
  if (handle != nullptr) static_cast<void>(hii.database->RemovePackageList(hii.database, handle));
}

// Every package list in the database, into a pool buffer `lists` owns; their count.
UINTN PackageLists(const Hii& hii, pcm::PoolPtr<EFI_HII_HANDLE>& lists) {
  UINTN size = 0;
  if (hii.database->ListPackageLists(hii.database, EFI_HII_PACKAGE_TYPE_ALL, nullptr, &size, nullptr) !=
      EFI_BUFFER_TOO_SMALL)
    return 0;
  lists.reset(static_cast<EFI_HII_HANDLE*>(pcm::PoolAlloc(size)));
  if (!lists ||
      EFI_ERROR(hii.database->ListPackageLists(hii.database, EFI_HII_PACKAGE_TYPE_ALL, nullptr, &size, lists.get())))
    return 0;
  return size / sizeof(EFI_HII_HANDLE);
}

// The package list registered for `owner`, or one with the driver's languages.
EFI_HII_HANDLE ListOf(const Hii& hii, EFI_HANDLE owner_wanted) {
  pcm::PoolPtr<EFI_HII_HANDLE> lists;
  const UINTN count = PackageLists(hii, lists);
  for (UINTN i = 0; i < count; ++i) {
    EFI_HANDLE owner = nullptr;
    const bool owned =
        !EFI_ERROR(hii.database->GetPackageListHandle(hii.database, lists[i], &owner)) && owner == owner_wanted;
    if (owned || HasDriverLanguages(hii.strings, lists[i])) return lists[i];
  }
  return nullptr;
}

}  // namespace

void CheckStringPackage(Report& report, const LoadedDriver& driver) {
  Hii hii;
  if (EFI_ERROR(pcm::ProtocolLocate(shared_values::EFI_HII_DATABASE_PROTOCOL_GUID, &hii.database)) ||
      EFI_ERROR(pcm::ProtocolLocate(shared_values::EFI_HII_STRING_PROTOCOL_GUID, &hii.strings))) {
    report.Note(Text("no HII database and string protocol: the driver's start-up ends at its string registration"));
    return;
  }
  const EFI_HII_HANDLE list = ListOf(hii, driver.image);
  const EFI_HII_HANDLE plain = Register(hii, kPlainList);
  const bool found = plain != nullptr && ListOf(hii, firmware.probe_image) == plain;
  Unregister(hii, plain);
  if (!report.Check(Text("the HII database lists a package list the probe registers, by its owner"), found,
                    Text(plain == nullptr ? "refused" : "not found")))
    return;
  const EFI_HII_HANDLE skipping = Register(hii, kSkippingList);
  Unregister(hii, skipping);
  if (skipping == nullptr) {
    report.Note(
        Text("the HII database refuses string packages with SKIP2 blocks: the driver's start-up ends at "
             "its string registration"));
    report.Check(Text("the driver's package list is not registered, so none of its strings was set"), list == nullptr,
                 Text("a package list of the driver is in the HII database"));
    return;
  }
  if (!report.Check(Text("the driver's package list is registered for its image"), list != nullptr,
                    Text("no package list of the driver in the HII database")))
    return;
  report.Check(Text("the driver's package list has its five languages"), HasDriverLanguages(hii.strings, list),
               Text("other languages"));
  CheckStringsReadBack(report, hii.strings, list, kPackageStrings);
  CheckStringsReadBack(report, hii.strings, list, kPlaceholderStrings);
}

bool HasDriverLanguages(const EFI_HII_STRING_PROTOCOL* strings, EFI_HII_HANDLE list) {
  char listed[64] = {};
  UINTN size = sizeof listed - 1;
  if (EFI_ERROR(strings->GetLanguages(strings, list, listed, &size))) return false;
  // The string protocol lists them in the order of their packages, separated by ';'.
  const char* at = listed;
  for (const char* code : kDriverLanguageCodes) {
    if (at != listed && *at++ != ';') return false;
    const UINTN length = pcm::AsciiLength(code);
    if (pcm::AsciiCompareN(at, code, length) != 0) return false;
    at += length;
  }
  return *at == '\0';
}

void CheckStringsReadBack(Report& report, const EFI_HII_STRING_PROTOCOL* strings, EFI_HII_HANDLE list,
                          const ExpectedString* expected, UINTN count) {
  for (UINTN i = 0; i < count; ++i) {
    CHAR16 text[64] = {};
    UINTN size = sizeof text - sizeof(CHAR16);
    const EFI_STATUS status =
        strings->GetString(strings, expected[i].language, list, expected[i].id, text, &size, nullptr);
    report.Check(Text("driver string ")
                     .AddDecimal(expected[i].id)
                     .Add(" in ")
                     .Add(expected[i].language)
                     .Add(" reads \"")
                     .AddWide(expected[i].text)
                     .Add("\""),
                 !EFI_ERROR(status) && SameText(text, expected[i].text),
                 EFI_ERROR(status) ? Text("status ").AddHex(status) : Text("reads \"").AddWide(text).Add("\""));
  }
}

}  // namespace fwtest
