// Layout files: what they say, and where they say it wrongly.
#include <gtest/gtest.h>

#include <string>

#include "tools/flashmap/image.h"
#include "tools/flashmap/layout.h"

namespace {

// The source name and directory given here surface in the expected messages: positions start with
// "board.toml", and a file key of "missing.bin" is looked up as "./missing.bin".
flashmap::Layout Parse(const std::string& text) { return flashmap::ParseLayout(text, "board.toml", "."); }

// The top-level and [map] values all differ from Layout's defaults, so a key that was read but not
// stored would fail here. entry_offset is left out on purpose to check its default.
TEST(FlashmapLayoutTest, ALayoutSaysTheImageTheTableAndEveryRegion) {
  const flashmap::Layout layout = Parse(R"(
size = 0x40000
base = 0xFFFC0000
erased = 0x00
[map]
offset = 0x100
flash_base = 0xFFFD0000
entry_size = 0x60
[[region]]
type = "data"
offset = 0x1000
fill = 0xAB
size = 0x800
verify = false
attributes = 0x40
[[region]]
type = "board"
sku = 3
key = 0xFFFF
excluded = true
offset = 0x2000
volume = true
[[region]]
type = "0B5E0001-0000-4000-8000-000000000001"
id = "00112233-4455-6677-8899-AABBCCDDEEFF"
offset = 0x3000
size = 0x10
)");
  EXPECT_EQ(layout.size, 0x40000u);
  EXPECT_EQ(layout.base, 0xFFFC0000u);
  EXPECT_EQ(layout.erased, 0);
  EXPECT_EQ(layout.map_offset, 0x100u);
  EXPECT_EQ(layout.FlashBase(), 0xFFFD0000u);
  EXPECT_EQ(layout.entry_size, 0x60u);
  EXPECT_EQ(layout.entry_offset, flashmap::kHeaderBytes);
  ASSERT_EQ(layout.regions.size(), 3u);
  EXPECT_EQ(layout.regions[0].type, flashmap::RegionTypeNamed("data"));
  // 0x40 comes from the attributes key and bit 0 from verify = false, the one way a layout file
  // can set that bit.
  EXPECT_EQ(layout.regions[0].attributes, 0x41u);
  EXPECT_EQ(layout.regions[0].fill, 0xAB);
  // excluded = true supplies the flags word: kBoardRegionExcluded is 1 << 15, or 0x8000.
  EXPECT_EQ(layout.regions[1].id, flashmap::BoardRegionId(3, 0xFFFF, 0x8000));
  EXPECT_EQ(layout.regions[1].size, flashmap::kVolumeHeaderBytes);  // as much as its contents need
  EXPECT_TRUE(layout.regions[1].volume);
  // The registry form: Data1 to Data3 little-endian.
  EXPECT_EQ(layout.regions[2].type[0], 0x01);
  // Data1 is 0B5E0001 and lies in memory as 01 00 5E 0B, so its highest byte comes fourth.
  EXPECT_EQ(layout.regions[2].type[3], 0x0B);
  EXPECT_EQ(flashmap::GuidText(layout.regions[2].id), "00112233-4455-6677-8899-AABBCCDDEEFF");
}

TEST(FlashmapLayoutTest, MistakesAreNamedWithTheirPlace) {
  const std::string head = "size = 0x1000\nbase = 0x1000\n[map]\noffset = 0\n[[region]]\n";
  struct Case {
    std::string text;
    std::string message;
  } cases[] = {
      {"size = 0x1000\nbase = 1\n[map]\noffset = 0\nofset = 3\n",
       "board.toml:5:1: unknown key \"ofset\" in [map]; did you mean \"offset\"?"},
      {"size = 0x1000\nbase = 1\n[map]\noffset = 0\nsizes = 3\n", "board.toml:5:1: unknown key \"sizes\" in [map]\n"},
      {"size = 0x1000\nbse = 1\n", "board.toml:2:1: unknown key \"bse\" in the layout; did you mean \"base\"?"},
      {"size = \"big\"\n", "board.toml:1:8: size: expected an integer"},
      {"size = 0x1000\n", "board.toml:1:1: base is missing"},
      {"size = 0x1000\nbase = 0\n", "board.toml:1:1: a [map] table is needed: where the flash device map goes"},
      {"size = 0x1000\nbase = 0\n[map]\noffset = 0\nhash = \"md5\"\n",
       "board.toml:5:8: map: hash: the one algorithm is \"sha256\""},
      {head + "type = \"nothing\"\noffset = 0\nsize = 1\n",
       "board.toml:6:8: region 1: type: \"nothing\" is not a GUID or a region type name (data, board, "
       "firmware-info)\n"},
      {head + "type = \"dta\"\noffset = 0\nsize = 1\n",
       "board.toml:6:8: region 1: type: \"dta\" is not a GUID or a region type name (data, board, firmware-info); "
       "did you mean \"data\"?"},
      {head + "type = \"board\"\nid = \"00112233-4455-6677-8899-AABBCCDDEEFF\"\n",
       "board.toml:7:6: region 1: a board region's id is its sku, key and excluded"},
      {head + "type = \"data\"\nkey = 1\noffset = 0\nsize = 1\n",
       "board.toml:7:7: region 1: key belongs to board regions"},
      {head + "type = \"data\"\noffset = 0\n", "board.toml:5:1: region 1: size is missing (or give a file)"},
      {head + "type = \"data\"\noffset = 0\nsize = 0x10\nfill = 256\n",
       "board.toml:9:8: region 1: fill: 256 is out of range (0 to 255)"},
      {head + "type = \"data\"\noffset = 0\nsize = 0x10\nattributes = 1\n",
       "board.toml:9:14: region 1: attributes: bit 0 is set by verify = false"},
      {head + "type = \"data\"\noffset = 0\nsize = 0x10\nvolume = true\n",
       "board.toml:8:8: region 1: size: 16 bytes cannot hold the 72 bytes of its contents"},
      {head + "type = \"data\"\noffset = 0\nfile = \"missing.bin\"\n",
       "board.toml:8:8: region 1: file: cannot read ./missing.bin"},
      {"size = = 1\n", "board.toml:1:8: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      Parse(c.text);
      ADD_FAILURE() << "accepted";
    } catch (const flashmap::LayoutError& error) {
      // A message ending in a line break is the whole message; others are its beginning.
      const std::string what = error.what();
      if (c.message.ends_with('\n'))
        EXPECT_EQ(what + "\n", c.message);
      else
        EXPECT_EQ(what.substr(0, c.message.size()), c.message);
    }
  }
}

// What only building the image finds is told at the layout's place too: the region's line, or
// the layout file for the table.
TEST(FlashmapLayoutTest, BuildingMistakesNameTheirPlaceInTheLayout) {
  const std::string head = "size = 0x1000\nbase = 0x1000\n[map]\noffset = 0\n";
  struct Case {
    std::string text;
    std::string message;
  } cases[] = {
      {head + "[[region]]\ntype = \"data\"\noffset = 0x100\nsize = 0x100\nfill = 1\n[[region]]\ntype = "
              "\"data\"\noffset = 0x180\nsize = 0x100\nfill = 2\n",
       "board.toml:10:1: region 2: its contents (0x1180 to 0x1280) overlap those of region 1 (0x1100 to 0x1200) "
       "from 0x1180 to 0x1200"},
      {head + "[[region]]\ntype = \"data\"\noffset = 0xF00\nsize = 0x200\n",
       "board.toml:5:1: region 1: 0x1F00 to 0x2100 lies outside the image (0x1000 to 0x2000)"},
      {"size = 0x1000\nbase = 0x1000\n[map]\noffset = 0xFF0\n",
       "board.toml: map: the table's 0x1C bytes at 0xFF0 do not fit the image"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const flashmap::Layout layout = Parse(c.text);
    try {
      flashmap::BuildImage(layout);
      ADD_FAILURE() << "built";
    } catch (const flashmap::LayoutError& error) {
      EXPECT_EQ(std::string(error.what()), c.message);
    }
  }
}

TEST(FlashmapLayoutTest, GuidsReadAndWriteInTheRegistryForm) {
  // Lower-case digits are accepted, while the text written back is upper-case.
  EXPECT_EQ(flashmap::GuidText(*flashmap::ParseGuid("d9ddaca2-0816-48f3-aded-6b71656b248a")),
            "D9DDACA2-0816-48F3-ADED-6B71656B248A");
  EXPECT_EQ(flashmap::RegionTypeName(*flashmap::RegionTypeNamed("firmware-info")), "firmware-info");
  // In turn: one digit short, a plus sign where a hyphen belongs, a letter that is not a hex
  // digit, and empty text.
  for (const char* bad : {"D9DDACA2-0816-48F3-ADED-6B71656B248", "D9DDACA2+0816-48F3-ADED-6B71656B248A",
                          "G9DDACA2-0816-48F3-ADED-6B71656B248A", ""})
    EXPECT_FALSE(flashmap::ParseGuid(bad).has_value()) << bad;
}

}  // namespace
