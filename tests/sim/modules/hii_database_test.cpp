// The HII database model: which package lists it takes and refuses, and the string protocol's
// answers by language.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "sim/modules/hii_database.h"
#include "sim/text/utf8.h"
#include "tests/sim/firmware_fixture.h"

namespace sim_test {
namespace {

using Bytes = std::vector<uint8_t>;

// Builds HII package lists byte by byte, registers them with the simulated database and checks the
// ids, texts and statuses that come back. The helpers nest: blocks go into a string package,
// packages go into a list, and lengths are filled in once the sizes are known. The fixture
// installs the database before a test body runs and wraps registering a list and reading a string.
// The tests either damage one part of a well-formed list to reach a refusal, or read back through
// the database and string protocols what a good list left.
constexpr EFI_GUID kListGuid = {0x11111111, 0x2222, 0x3333, {4, 4, 5, 5, 6, 6, 7, 7}};

// Writes the low byte first whatever the host's order, so 0x04000034 becomes 34 00 00 04. The four
// bytes at the offset must already exist, as nothing here grows the vector.
void PutU32(Bytes& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// A NUL-terminated UCS-2 text, little-endian.
Bytes Ucs2(const std::u16string& text) {
  Bytes bytes;
  for (char16_t c : text) bytes.insert(bytes.end(), {static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8)});
  // The terminator is a whole 16-bit unit, so "one" takes 8 bytes.
  bytes.insert(bytes.end(), {0, 0});
  return bytes;
}

// A string package of `language` with these blocks after its header (no END block added).
Bytes StringPackage(const std::string& language, const Bytes& blocks, uint32_t header_size = 0) {
  // The language text starts at offset 46: a 4-byte package header, two 4-byte offsets, a 32-byte
  // language window and the 2-byte id of the language's name come before it.
  Bytes package(46, 0);
  package.insert(package.end(), language.begin(), language.end());
  package.push_back(0);
  // Taken before the blocks are appended, so it is where they start: 46 + 5 + 1 = 52 for en-US. A
  // nonzero header_size is written in its place without moving the blocks, which gives a package
  // that contradicts itself.
  const uint32_t size = header_size != 0 ? header_size : static_cast<uint32_t>(package.size());
  package.insert(package.end(), blocks.begin(), blocks.end());
  // The length fills the low 24 bits and the type, 4 for strings, the top 8. It has to wait until
  // the blocks are in, because it counts them.
  PutU32(package, 0, static_cast<uint32_t>(package.size()) | 0x04u << 24);
  PutU32(package, 4, size);
  PutU32(package, 8, size);
  package[44] = 1;
  return package;
}

// Lists share kListGuid unless told otherwise, and the database refuses a second list with a GUID
// it already holds, so two lists that live together need different ones.
Bytes PackageList(const std::vector<Bytes>& packages, bool end_package = true, const EFI_GUID& guid = kListGuid) {
  // 16 bytes of GUID and 4 of length make up the list header; the first package therefore starts
  // at offset 20.
  Bytes list(20);
  std::memcpy(list.data(), &guid, sizeof guid);
  for (const Bytes& package : packages) list.insert(list.end(), package.begin(), package.end());
  // The end package is a bare header: length 4, type 0xDF.
  if (end_package) list.insert(list.end(), {0x04, 0x00, 0x00, 0xDF});
  // The length covers the list header and the end package too, so it is written last.
  PutU32(list, 16, static_cast<uint32_t>(list.size()));
  return list;
}

const Bytes kEnd = {0x00};
Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes joined;
  for (const Bytes& part : parts) joined.insert(joined.end(), part.begin(), part.end());
  return joined;
}
// One block of type 0x14 takes one string id. For "one" it is 1 + 8 = 9 bytes.
Bytes Ucs2Block(const std::u16string& text) { return Join({{0x14}, Ucs2(text)}); }

class HiiDatabaseTest : public FirmwareTest {
 protected:
  void SetUp() override { ASSERT_STATUS(EFI_SUCCESS, hii_.Install(firmware_)); }

  // Goes through the protocol's own member, so a list meets the same checks as one from a driver.
  // The driver handle matters only where a device path package is wanted.
  EFI_STATUS Add(const Bytes& list, EFI_HII_HANDLE* handle, EFI_HANDLE driver = nullptr) {
    return hii_.Database()->NewPackageList(
        hii_.Database(), reinterpret_cast<const EFI_HII_PACKAGE_LIST_HEADER*>(list.data()), driver, handle);
  }

  // The text, or the status's name when there is none.
  std::string Get(EFI_HII_HANDLE list, EFI_STRING_ID id, const char* language) {
    // GetString counts in bytes: 32 characters make a size of 64, NUL included.
    CHAR16 text[32];
    UINTN size = sizeof text;
    EFI_STATUS status = hii_.Strings()->GetString(hii_.Strings(), language, list, id, text, &size, nullptr);
    return EFI_ERROR(status) ? sim::StatusName(status) : sim::Utf8(text);
  }

  // The base fixture owns firmware_, so the database is destroyed before the firmware it was
  // installed into.
  sim::HiiDatabase hii_;
};

TEST_F(HiiDatabaseTest, EveryKindOfUcs2BlockAssignsIdsAsUefiCountsThem) {
  const Bytes many = Join({{0x16, 2, 0}, Ucs2(u"two"), Ucs2(u"three")});  // STRINGS_UCS2: 2 and 3
  const Bytes font_string = Join({{0x15, 7}, Ucs2(u"four")});             // with font 7: 4
  // The length 6 counts the whole block: type, subtype, two length bytes and two of payload. It
  // takes no id, so the string after it is 4.
  const Bytes ext2 = {0x31, 0x40, 6, 0, 0xAA, 0xBB};                      // a FONT block, passed over by its length
  const Bytes skip1 = {0x22, 2};                                          // 5, 6 undefined
  const Bytes duplicate = {0x20, 1, 0};                                   // 7: the text of 1
  const Bytes skip2 = {0x21, 3, 0};                                       // 8 to 10 undefined
  const Bytes list = PackageList(
      {StringPackage("en-US", Join({Ucs2Block(u"one"), many, ext2, font_string, skip1, duplicate, skip2, kEnd})),
       {0x04, 0, 0, 0x02}});  // an empty forms package, kept but not read
  EFI_HII_HANDLE handle = nullptr;
  ASSERT_STATUS(EFI_SUCCESS, Add(list, &handle));
  const sim::HiiPackageList* stored = hii_.Find(handle);
  ASSERT_NE(stored, nullptr);
  // Skipped ids count as used: three after the duplicate at 7 give 10, though 8 to 10 have no
  // text.
  EXPECT_EQ(stored->last_string_id, 10);
  // The types are in list order, and the end package is not among them.
  EXPECT_EQ(stored->package_types, (std::vector<uint8_t>{0x04, 0x02}));
  const std::vector<std::string> expected = {"one",           "two",           "three",        "four",
                                             "EFI_NOT_FOUND", "EFI_NOT_FOUND", "one",          "EFI_NOT_FOUND",
                                             "EFI_NOT_FOUND", "EFI_NOT_FOUND", "EFI_NOT_FOUND"};
  // The language is asked for in other letter case than the package has it, and must still match.
  // Id 11 lies past the last one.
  for (EFI_STRING_ID id = 1; id <= 11; ++id) EXPECT_EQ(Get(handle, id, "EN-us"), expected[id - 1]) << "id " << id;
}

TEST_F(HiiDatabaseTest, ListsThatDoNotHoldTogetherAreRefused) {
  const Bytes one = Join({Ucs2Block(u"one"), kEnd});
  Bytes long_length = PackageList({StringPackage("en-US", one)});
  // The stated length grows with the added byte, so the list is consistent in size and only the
  // stray byte after the end package is wrong.
  PutU32(long_length, 16, static_cast<uint32_t>(long_length.size() + 1));
  long_length.push_back(0);
  Bytes package_overrun = PackageList({StringPackage("en-US", one)});
  // Offset 20 holds the first package's header. Its length is set to that of the whole list, so
  // the package would end 20 bytes past the list's end.
  PutU32(package_overrun, 20, 0x04000000u | static_cast<uint32_t>(package_overrun.size()));
  // The package ends after the one character, with no NUL. The search for a terminator has to stop
  // there and not run on into the end package.
  Bytes unterminated = StringPackage("en-US", {0x14, 'o', 0});
  const struct {
    const char* name;
    Bytes list;
  } cases[] = {
      {"no end package", PackageList({StringPackage("en-US", one)}, false)},
      {"bytes after the end package", long_length},
      {"a package longer than the list", package_overrun},
      {"a string running past its package", PackageList({unterminated})},
      {"no END block", PackageList({StringPackage("en-US", Ucs2Block(u"one"))})},
      {"header size below the language", PackageList({StringPackage("en-US", one, 46)})},
      {"an unknown block", PackageList({StringPackage("en-US", {0x7F, 0x00})})},
      {"an SCSU string", PackageList({StringPackage("en-US", {0x10, 'a', 0, 0x00})})},
      {"a DUPLICATE of nothing", PackageList({StringPackage("en-US", {0x20, 5, 0, 0x00})})},
      {"two packages for one language", PackageList({StringPackage("en-US", one), StringPackage("en-us", one)})},
      {"a GUID package without its GUID", PackageList({{0x10, 0, 0, 0x01, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}})},
  };
  // The cases differ in one fault each. The false header size of 46 leaves no room for the
  // language, where 52 would be right; the two language packages differ only in case; and the GUID
  // package is 16 bytes long, 4 short of a header and a GUID.
  for (const auto& c : cases) {
    EFI_HII_HANDLE handle = nullptr;
    EXPECT_STATUS(EFI_INVALID_PARAMETER, Add(c.list, &handle)) << c.name;
  }
  // A refused list must leave nothing behind, not even the packages before the faulty one.
  EXPECT_TRUE(hii_.PackageLists().empty());

  EFI_HII_HANDLE handle = nullptr;
  ASSERT_STATUS(EFI_SUCCESS, Add(PackageList({StringPackage("en-US", one)}), &handle));
  // The language differs, so only the list's GUID can be the cause. The handle variable is passed
  // again, and the removal below still works with it.
  EXPECT_STATUS(EFI_INVALID_PARAMETER, Add(PackageList({StringPackage("fr-FR", one)}), &handle)) << "the same GUID";
  EXPECT_STATUS(EFI_SUCCESS, hii_.Database()->RemovePackageList(hii_.Database(), handle));
  EXPECT_STATUS(EFI_NOT_FOUND, hii_.Database()->RemovePackageList(hii_.Database(), handle));
}

TEST_F(HiiDatabaseTest, StringsAnswerByLanguageWithTheStatusesUefiGives) {
  EFI_HII_HANDLE list = nullptr;
  ASSERT_STATUS(EFI_SUCCESS,
                Add(PackageList({StringPackage("en-US", Join({Ucs2Block(u"one"), Ucs2Block(u"two"), kEnd})),
                                 StringPackage("fr-FR", Join({Ucs2Block(u"un"), kEnd}))}),
                    &list));
  EFI_HII_STRING_PROTOCOL* strings = hii_.Strings();
  // English has id 2 and French does not. An id the list knows but the language lacks gives
  // EFI_INVALID_LANGUAGE, while id 3, unknown to the list, gives EFI_NOT_FOUND.
  EXPECT_EQ(Get(list, 2, "fr-FR"), "EFI_INVALID_LANGUAGE");  // the id is the list's, not French
  EXPECT_EQ(Get(list, 1, "de-DE"), "EFI_INVALID_LANGUAGE");
  EXPECT_EQ(Get(list, 3, "en-US"), "EFI_NOT_FOUND");
  EXPECT_EQ(Get(nullptr, 1, "en-US"), "EFI_NOT_FOUND");

  CHAR16 text[4];
  UINTN size = 2;
  EXPECT_STATUS(EFI_BUFFER_TOO_SMALL, strings->GetString(strings, "en-US", list, 1, text, &size, nullptr));
  // The size needed is written back in bytes: three characters and the NUL, 4 * 2.
  EXPECT_EQ(size, 8u);
  // The call above overwrote size, so it is set again to make the null buffer the thing that is
  // refused.
  size = 2;
  EXPECT_STATUS(EFI_INVALID_PARAMETER, strings->GetString(strings, "en-US", list, 1, nullptr, &size, nullptr));
  EXPECT_STATUS(EFI_INVALID_PARAMETER, strings->GetString(strings, nullptr, list, 1, text, &size, nullptr));

  // Set in a language that lacked it; a new string reserves its id in every language.
  EXPECT_STATUS(EFI_SUCCESS, strings->SetString(strings, list, 2, "fr-FR", u"deux", nullptr));
  EXPECT_EQ(Get(list, 2, "fr-FR"), "deux");
  // SetString does not create ids: 3 is past the list's last one until NewString below hands it
  // out.
  EXPECT_STATUS(EFI_NOT_FOUND, strings->SetString(strings, list, 3, "fr-FR", u"trois", nullptr));
  // An unknown language is EFI_NOT_FOUND here, while GetString calls it EFI_INVALID_LANGUAGE.
  EXPECT_STATUS(EFI_NOT_FOUND, strings->SetString(strings, list, 1, "de-DE", u"eins", nullptr));
  EFI_STRING_ID id = 0;
  EXPECT_STATUS(EFI_SUCCESS, strings->NewString(strings, list, &id, "de-DE", nullptr, u"drei", nullptr));
  // The highest id was 2, so the new string gets 3, and the list gains German with it.
  EXPECT_EQ(id, 3);
  EXPECT_EQ(Get(list, 3, "de-DE"), "drei");
  // The same question gave EFI_NOT_FOUND before the new string reserved id 3.
  EXPECT_EQ(Get(list, 3, "en-US"), "EFI_INVALID_LANGUAGE");

  char languages[32];
  UINTN languages_size = 0;
  EXPECT_STATUS(EFI_BUFFER_TOO_SMALL, strings->GetLanguages(strings, list, nullptr, &languages_size));
  // 17 characters and the NUL make 18 bytes. The new language comes after those the list was
  // registered with.
  EXPECT_EQ(languages_size, sizeof "en-US;fr-FR;de-DE");
  EXPECT_STATUS(EFI_SUCCESS, strings->GetLanguages(strings, list, languages, &languages_size));
  EXPECT_STREQ(languages, "en-US;fr-FR;de-DE");
  languages_size = 4;
  // A null buffer is accepted only with a size of 0, as a way to ask for the size.
  EXPECT_STATUS(EFI_INVALID_PARAMETER, strings->GetLanguages(strings, list, nullptr, &languages_size));
  EXPECT_STATUS(EFI_NOT_FOUND, strings->GetLanguages(strings, nullptr, languages, &languages_size));
  // The "deux" and "drei" calls count; the two refused SetString calls leave no effect.
  EXPECT_EQ(firmware_.Effects().Count(sim::EffectKind::HiiStringChanged), 2u);
}

// A GUID package: its header and the GUID that tells it apart.
Bytes GuidPackage(const EFI_GUID& guid) {
  // 4 bytes of package header and 16 of GUID, the least a GUID package can have.
  Bytes package(20);
  PutU32(package, 0, 20u | uint32_t{EFI_HII_PACKAGE_TYPE_GUID} << 24);
  std::memcpy(&package[4], &guid, sizeof guid);
  return package;
}

// ListPackageLists finds lists by the type of a package they hold; GUID packages by their GUID,
// which only that type takes. A list registered for a handle with a device path holds a device
// path package too.
TEST_F(HiiDatabaseTest, ListPackageListsFindsListsByPackageTypeAndGuid) {
  // Differs from kListGuid in its first field, as both lists are registered at once.
  constexpr EFI_GUID kSecondList = {0x22222222, 0x2222, 0x3333, {4, 4, 5, 5, 6, 6, 7, 7}};
  EFI_HII_HANDLE strings = nullptr;
  EFI_HII_HANDLE forms = nullptr;
  ASSERT_STATUS(
      EFI_SUCCESS,
      Add(PackageList({StringPackage("en-US", Join({Ucs2Block(u"one"), kEnd})), GuidPackage(kProtocolA)}), &strings));
  ASSERT_STATUS(EFI_SUCCESS, Add(PackageList({{0x04, 0, 0, 0x02}}, true, kSecondList), &forms,
                                 NewPathHandle("PciRoot(0x0)/Pci(0x2,0x0)")));
  // The table copies the two handles, so both lists must be registered before it is built.
  const struct {
    const char* name;
    UINT8 type;
    const EFI_GUID* guid;
    EFI_STATUS status;
    std::vector<EFI_HII_HANDLE> found;
  } cases[] = {
      {"every list", EFI_HII_PACKAGE_TYPE_ALL, nullptr, EFI_SUCCESS, {strings, forms}},
      {"strings", EFI_HII_PACKAGE_STRINGS, nullptr, EFI_SUCCESS, {strings}},
      {"the device path package", EFI_HII_PACKAGE_DEVICE_PATH, nullptr, EFI_SUCCESS, {forms}},
      {"a GUID package by its GUID", EFI_HII_PACKAGE_TYPE_GUID, &kProtocolA, EFI_SUCCESS, {strings}},
      {"a GUID no package has", EFI_HII_PACKAGE_TYPE_GUID, &kProtocolB, EFI_NOT_FOUND, {}},
      {"fonts", EFI_HII_PACKAGE_FONTS, nullptr, EFI_NOT_FOUND, {}},
      {"a GUID package without a GUID", EFI_HII_PACKAGE_TYPE_GUID, nullptr, EFI_INVALID_PARAMETER, {}},
      {"a GUID for another type", EFI_HII_PACKAGE_STRINGS, &kProtocolA, EFI_INVALID_PARAMETER, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EFI_HII_HANDLE handles[4] = {};
    UINTN size = sizeof handles;
    EXPECT_STATUS(c.status, hii_.Database()->ListPackageLists(hii_.Database(), c.type, c.guid, &size, handles));
    // Where a status other than success is expected, only the status is checked, not the size.
    if (c.status != EFI_SUCCESS) continue;
    EXPECT_EQ(size, c.found.size() * sizeof(EFI_HII_HANDLE));
    // Handles come back in the order the lists were registered.
    EXPECT_EQ(std::vector<EFI_HII_HANDLE>(handles, handles + c.found.size()), c.found);
  }
  // Room for one handle while two lists match; the size is then raised to what both need.
  UINTN size = sizeof(EFI_HII_HANDLE);
  EFI_HII_HANDLE one = nullptr;
  EXPECT_STATUS(EFI_BUFFER_TOO_SMALL,
                hii_.Database()->ListPackageLists(hii_.Database(), EFI_HII_PACKAGE_TYPE_ALL, nullptr, &size, &one));
  EXPECT_EQ(size, 2 * sizeof(EFI_HII_HANDLE));
}

// A package list without a string package has no languages to give.
TEST_F(HiiDatabaseTest, GetLanguagesOfAListWithoutStringsIsNotFound) {
  EFI_HII_HANDLE forms = nullptr;
  ASSERT_STATUS(EFI_SUCCESS, Add(PackageList({{0x04, 0, 0, 0x02}}), &forms));
  // The preset text shows at the end that a failed call did not write to the buffer.
  char languages[8] = "unset";
  // With size 0 and no buffer a list with languages would answer EFI_BUFFER_TOO_SMALL; here the
  // lack of languages decides first.
  UINTN size = 0;
  EXPECT_STATUS(EFI_NOT_FOUND, hii_.Strings()->GetLanguages(hii_.Strings(), forms, nullptr, &size));
  size = sizeof languages;
  EXPECT_STATUS(EFI_NOT_FOUND, hii_.Strings()->GetLanguages(hii_.Strings(), forms, languages, &size));
  EXPECT_STREQ(languages, "unset");
}

}  // namespace
}  // namespace sim_test
