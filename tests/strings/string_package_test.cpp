// The driver's string package: its bytes as other firmware reads them, and every string of every
// language as the HII database hands it out once the driver has registered the package.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "strings/boot_string_package.h"
#include "strings/boot_strings.h"
#include "tests/strings/strings_fixture.h"

namespace strings_test {
namespace {

// Checks the driver's strings at two levels. The expanded package array is first walked byte by
// byte by a small decoder that shares no code with the driver, and what it finds is compared with
// literal lengths, ids and block counts. The driver is then loaded on the simulated firmware and
// its strings are read back through the HII protocols, against the tables in pcm::kBootLanguages.
// Those later tests must call Load() first, since it creates the platform that Read() and
// Strings() go through and the driver sets the package list handle as it loads.
uint32_t U32At(const uint8_t* bytes) {
  return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}
uint16_t U16At(const uint8_t* bytes) { return static_cast<uint16_t>(bytes[0] | bytes[1] << 8); }

// One package as a reader of the UEFI format sees it.
struct DecodedPackage {
  uint32_t length = 0;
  uint8_t type = 0;
  uint32_t header_size = 0;
  uint32_t string_info_offset = 0;
  bool window_zero = true;
  uint16_t language_name = 0;
  std::string language;
  std::map<uint8_t, int> blocks;  // block type: how many
  std::vector<int> defined_ids;
  int ids_covered = 0;  // string ids the blocks account for, skipped ones included
  bool ends_at_package_end = false;
};

DecodedPackage Decode(const uint8_t* package) {
  DecodedPackage decoded;
  // The first word packs a 24-bit length with the type in its top byte, so the mask drops the
  // type: 0x04000858 gives 0x858, or 2136 bytes.
  decoded.length = U32At(package) & 0xFFFFFF;
  decoded.type = package[3];
  decoded.header_size = U32At(package + 4);
  decoded.string_info_offset = U32At(package + 8);
  for (int i = 12; i < 44; ++i) decoded.window_zero = decoded.window_zero && package[i] == 0;
  decoded.language_name = U16At(package + 44);
  // The tag is NUL-terminated and ends the header: 46 fixed bytes, five characters and the NUL
  // make the 52 expected below.
  decoded.language = reinterpret_cast<const char*>(package + 46);
  const uint8_t* block = package + decoded.string_info_offset;
  const uint8_t* end = package + decoded.length;
  // Blocks carry no ids. A string's id follows from its place, counted from 1, so a miscounted
  // block would shift the ones after it.
  int id = 1;
  while (block < end) {
    const uint8_t type = *block++;
    ++decoded.blocks[type];
    // The end block's type byte is already consumed, so block equals end only when this is the
    // package's last byte.
    if (type == 0x00) break;
    // A skip block holds a 16-bit count of ids left undefined. In fr-FR the three skips pass over
    // 10 to 19, 21 to 23, and 40 to 41.
    if (type == 0x21) {
      id += U16At(block);
      block += 2;
    } else if (type == 0x14) {
      decoded.defined_ids.push_back(id++);
      while (U16At(block) != 0) block += 2;
      block += 2;
    } else {
      // Without knowing this block's size the walk cannot find the next one.
      break;  // a kind the package must not hold; counted above
    }
  }
  // id is the next free one by now, hence one less.
  decoded.ids_covered = id - 1;
  decoded.ends_at_package_end = block == end;
  return decoded;
}

// Both ends of a range are included: {1, 9} and {24, 39} give 9 + 16 = 25 ids.
std::vector<int> Ids(std::initializer_list<std::pair<int, int>> ranges) {
  std::vector<int> ids;
  for (auto [first, last] : ranges)
    for (int id = first; id <= last; ++id) ids.push_back(id);
  return ids;
}

TEST(StringPackageBytes, FivePackagesOfTheirLengthsWithStringSkipAndEndBlocksOnly) {
  const std::vector<uint8_t> array = BootPackageArray();
  const uint8_t* bytes = array.data();
  // The prefix counts its own four bytes: 4 + 2136 + 1832 + 1094 + 1918 + 677 = 7661.
  ASSERT_EQ(U32At(bytes), 7661u);
  struct Expected {
    const char* language;
    uint32_t length;
    std::vector<int> ids;
    int skips;
  };
  const Expected expected[] = {
      {"en-US", 2136, Ids({{1, 41}}), 0},          {"fr-FR", 1832, Ids({{1, 9}, {20, 20}, {24, 39}}), 3},
      {"zh-TW", 1094, Ids({{1, 9}, {24, 39}}), 2}, {"es-ES", 1918, Ids({{1, 9}, {24, 39}}), 2},
      {"zh-CN", 677, Ids({{1, 9}, {24, 34}}), 2},
  };
  size_t offset = 4;
  for (const Expected& want : expected) {
    SCOPED_TRACE(want.language);
    // A wrong length in an earlier package could carry the offset past the array, so this stops
    // the test before Decode reads there.
    ASSERT_LT(offset, 7661u);
    const DecodedPackage package = Decode(bytes + offset);
    EXPECT_EQ(package.length, want.length);
    EXPECT_EQ(package.type, 0x04);
    EXPECT_EQ(package.header_size, 52u);
    EXPECT_EQ(package.string_info_offset, 52u);
    EXPECT_TRUE(package.window_zero);
    EXPECT_EQ(package.language_name, 1);
    EXPECT_EQ(package.language, want.language);
    EXPECT_EQ(package.defined_ids, want.ids);
    EXPECT_EQ(package.ids_covered, 41);  // every package reaches the highest id
    std::map<uint8_t, int> blocks = {{0x14, static_cast<int>(want.ids.size())}, {0x00, 1}};
    // The key is added only when there are skips, because a map holding 0x21 with a count of 0
    // would differ from one without the key.
    if (want.skips > 0) blocks[0x21] = want.skips;
    EXPECT_EQ(package.blocks, blocks);
    EXPECT_TRUE(package.ends_at_package_end);
    offset += package.length;
  }
  EXPECT_EQ(offset, 7661u);
}

// Runs of East Asian wide characters between the width controls, as a firmware's font renderer
// expects them; written here apart from the driver's own marking.
std::u16string WithWidthControls(std::u16string_view text) {
  // Fullwidth forms such as the parentheses at U+FF08 and U+FF09 count as wide; the halfwidth
  // block from U+FF61 to U+FFDC is cut out.
  auto wide = [](char16_t c) { return c >= 0x2E80 && c <= 0xFFEF && !(c >= 0xFF61 && c <= 0xFFDC); };
  std::u16string marked;
  bool in_wide_run = false;
  for (char16_t c : text) {
    // A control goes in ahead of the character that changes the width, and the same expression
    // flips the state: one wide character between A and B becomes A, U+FFF1, the character,
    // U+FFF0, B.
    if (wide(c) != in_wide_run) marked += (in_wide_run = !in_wide_run) ? u'\uFFF1' : u'\uFFF0';
    marked += c;
  }
  if (in_wide_run) marked += u'\uFFF0';
  return marked;
}

using RegisteredPackageTest = StringsTest;

TEST_F(RegisteredPackageTest, EveryStringOfEveryLanguageReadsBackAsBuilt) {
  ASSERT_STATUS(EFI_SUCCESS, Load());
  ASSERT_NE(pcm::StringPackageHandle, nullptr);
  for (const pcm::LanguageStrings& language : pcm::kBootLanguages) {
    SCOPED_TRACE(language.language);
    std::map<EFI_STRING_ID, std::u16string> texts;
    for (uint16_t i = 0; i < language.count; ++i) texts[language.texts[i].id] = language.texts[i].text;
    for (EFI_STRING_ID id = 1; id <= 41; ++id) {
      EFI_STATUS status = EFI_SUCCESS;
      std::u16string text = Read(pcm::StringPackageHandle, id, language.language, &status);
      // Looked up with contains first, since texts[id] would insert an empty text for an id the
      // language lacks.
      if (texts.contains(id)) {
        EXPECT_STATUS(EFI_SUCCESS, status) << "string " << id;
        EXPECT_EQ(text, WithWidthControls(texts[id])) << "string " << id;
      } else {
        EXPECT_STATUS(EFI_INVALID_LANGUAGE, status) << "string " << id;
      }
    }
  }
  // Id 42 is in no language, which gives a different status from an id that exists but lacks a
  // text in the language asked for.
  EXPECT_STATUS(EFI_NOT_FOUND, [&] {
    EFI_STATUS status = EFI_SUCCESS;
    Read(pcm::StringPackageHandle, 42, "en-US", &status);
    return status;
  }());
}

TEST_F(RegisteredPackageTest, ChineseTextsMarkTheirWideRunsAndReturnToNarrow) {
  ASSERT_STATUS(EFI_SUCCESS, Load());
  EXPECT_EQ(Read(1, "zh-TW"), u"\uFFF1繁體中文（台灣）\uFFF0");
  EXPECT_EQ(Read(2, "zh-CN"), u"USB \uFFF1软盘驱动器\uFFF0");
  // The ideographic full stops belong to the wide runs and the spaces around <Enter> do not, so
  // each control sits between a stop or ideograph and a space.
  EXPECT_EQ(Read(8, "zh-CN"), u"\uFFF1所选启动映像未通过验证。按\uFFF0 <Enter> \uFFF1继续。\uFFF0");
  EXPECT_EQ(Read(35, "zh-TW"), u"\uFFF1已成功開機\uFFF0 - ");
  EXPECT_EQ(Read(24, "es-ES"), u"Versión de Tervane");  // no controls in narrow text
}

TEST_F(RegisteredPackageTest, TheListHasTheFiveLanguagesInPackageOrderForTheDriverImage) {
  ASSERT_STATUS(EFI_SUCCESS, Load());
  char languages[64] = {};
  UINTN size = sizeof languages;
  ASSERT_STATUS(EFI_SUCCESS, Strings()->GetLanguages(Strings(), pcm::StringPackageHandle, languages, &size));
  EXPECT_STREQ(languages, kBootLanguageList);
  EFI_HANDLE owner = nullptr;
  ASSERT_STATUS(EFI_SUCCESS,
                Hii().Database()->GetPackageListHandle(Hii().Database(), pcm::StringPackageHandle, &owner));
  EXPECT_EQ(owner, firmware_.DriverImageHandle());
  // Asserted, not just expected, because the next line indexes the first list.
  ASSERT_EQ(Hii().PackageLists().size(), 1u);
  EXPECT_EQ(Hii().PackageLists()[0]->guid, pcm::StringPackageListGuid);
}

}  // namespace
}  // namespace strings_test
