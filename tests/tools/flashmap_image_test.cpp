// Images built from layouts, and the tool's own check of them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tools/flashmap/image.h"
#include "tools/flashmap/table.h"

namespace {

// Builds flash images in memory from layouts, checks their bytes at literal offsets and then lets
// the tool's own reader judge them. The helpers give the tests a common shape: a 64 KiB image at
// this base with its table at 0x100, made of a 0x1C-byte header and entries of 0x54 bytes. The two
// kinds of failure are reported differently: BuildImage throws a LayoutError for a layout it
// refuses, while CheckTable returns a list of problems for a damaged image. The damage tests start
// from a sound image and change a few bytes.
constexpr uint64_t kBase = 0xFF000000;

// The type must be a name the tool knows, because the lookup's result is dereferenced at once.
// Passing no fill leaves the region without contents of its own, which matters to the overlap
// checks.
flashmap::Region RegionOf(const char* type, uint64_t offset, uint64_t size, std::optional<uint8_t> fill) {
  flashmap::Region region;
  region.type = *flashmap::RegionTypeNamed(type);
  region.offset = offset;
  region.size = size;
  region.fill = fill;
  return region;
}

flashmap::Layout LayoutOf(std::vector<flashmap::Region> regions) {
  flashmap::Layout layout;
  layout.size = 0x10000;
  layout.base = kBase;
  // With up to three entries the table ends by 0x218, well short of the regions that start at
  // 0x1000 and above.
  layout.map_offset = 0x100;
  layout.regions = std::move(regions);
  return layout;
}

// Copies the bytes out because fields need not be aligned for their type: the 64-bit base lies at
// 0x114. The value is in the host's byte order.
template <class T>
T Get(const std::vector<uint8_t>& image, uint64_t at) {
  T value;
  std::memcpy(&value, image.data() + at, sizeof value);
  return value;
}

TEST(FlashmapImageTest, RegionsLandInPlaceAndTheTableDescribesThem) {
  flashmap::Region data = RegionOf("data", 0x1000, 0x100, 0x5A);
  // Three bytes in a region of 0x100; the fill takes the rest, so 0x1003 is the first byte to hold
  // 0x5A.
  data.contents = {1, 2, 3};
  flashmap::Region board = RegionOf("board", 0x2000, 0x2000, std::nullopt);
  board.volume = true;
  board.id = flashmap::BoardRegionId(3, 0xFFFF, 0);
  const std::vector<uint8_t> image = flashmap::BuildImage(LayoutOf({data, board}));

  ASSERT_EQ(image.size(), 0x10000u);
  EXPECT_EQ(image[0], 0xFF);  // erased
  EXPECT_EQ(image[0x1000], 1);
  EXPECT_EQ(image[0x1003], 0x5A);
  // The header: signature, length, entries, hash type, flash base, and a byte sum of 0.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&image[0x100]), 4), "HFDM");
  // Header and two entries: 0x1C + 0xA8 = 0xC4.
  EXPECT_EQ(Get<uint32_t>(image, 0x104), 0x1Cu + 2 * 0x54);
  EXPECT_EQ(Get<uint32_t>(image, 0x108), 0x1Cu);
  EXPECT_EQ(Get<uint32_t>(image, 0x10C), 0x54u);
  EXPECT_EQ(image[0x110], 0);
  EXPECT_EQ(Get<uint64_t>(image, 0x114), kBase);
  uint8_t sum = 0;
  // The cast after each addition keeps the sum modulo 256, the form in which the header's bytes
  // must cancel out.
  for (int i = 0; i < 0x1C; ++i) sum = static_cast<uint8_t>(sum + image[0x100 + i]);
  EXPECT_EQ(sum, 0);
  // Each entry carries its region's SHA-256.
  const uint64_t second = 0x100 + 0x1C + 0x54;
  // second is 0x170. Within an entry the region's offset is at 0x20, its size at 0x28 and its
  // digest at 0x34, and the digest's 32 bytes end exactly at 0x54.
  EXPECT_EQ(Get<uint64_t>(image, second + 0x20), 0x2000u);
  EXPECT_EQ(Get<uint64_t>(image, second + 0x28), 0x2000u);
  // The digest covers the region with its volume header in place, so the builder has to write that
  // header before hashing.
  const flashmap::Digest digest = flashmap::Sha256(image.data() + 0x2000, 0x2000);
  EXPECT_EQ(0, std::memcmp(&image[second + 0x34], digest.data(), digest.size()));
  // A PI firmware volume header: "_FVH", HeaderLength 0x48, its 16-bit words summing to 0.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&image[0x2028]), 4), "_FVH");
  EXPECT_EQ(Get<uint16_t>(image, 0x2030), 0x48);
  EXPECT_EQ(Get<uint64_t>(image, 0x2020), 0x2000u);
  uint16_t words = 0;
  // 0x48 bytes make 36 words, summed modulo 65536.
  for (int i = 0; i < 0x48; i += 2) words = static_cast<uint16_t>(words + Get<uint16_t>(image, 0x2000 + i));
  EXPECT_EQ(words, 0);

  const std::optional<flashmap::CheckedTable> table = flashmap::CheckTable(image, 0x100, std::nullopt);
  ASSERT_TRUE(table.has_value());
  EXPECT_TRUE(table->problems.empty());
  ASSERT_EQ(table->entries.size(), 2u);
  EXPECT_EQ(table->entries[1].verdict, flashmap::RegionVerdict::Matches);
  // The search finds the table without being told its offset.
  EXPECT_EQ(flashmap::FindTable(image), 0x100u);
}

TEST(FlashmapImageTest, LayoutsThatDoNotFitTheirImageAreRefused) {
  struct Case {
    const char* message;
    flashmap::Layout layout;
  };
  flashmap::Layout table_outside = LayoutOf({});
  table_outside.map_offset = 0x10000 - 0x1B;
  flashmap::Layout narrow = LayoutOf({});
  narrow.entry_size = 0x53;
  flashmap::Layout covered = LayoutOf({RegionOf("data", 0, 0x1000, std::nullopt)});
  flashmap::Layout overwritten = LayoutOf({RegionOf("data", 0, 0x1000, 0)});
  overwritten.regions[0].attributes = flashmap::kUnverified;
  const Case cases[] = {
      {"map: the table's 0x1C bytes at 0xFFE5 do not fit the image", table_outside},
      {"map: entry_size 0x53 cannot hold an entry (0x54 bytes)", narrow},
      {"region 1: 0xFF00F000 to 0xFF011000 lies outside the image (0xFF000000 to 0xFF010000)",
       LayoutOf({RegionOf("data", 0xF000, 0x2000, std::nullopt)})},
      {"region 1: offset 0xFFFFFFFFFF000000 and size 0x1000 run past the address space",
       LayoutOf({RegionOf("data", 0xFFFFFFFFFF000000, 0x1000, std::nullopt)})},
      {"region 1: its digest would cover the table that holds it", covered},
      {"region 1: its contents would overwrite the table", overwritten},
      {"region 2: its contents (0xFF0010FF to 0xFF00110F) overlap those of region 1 (0xFF001000 to 0xFF001100) from "
       "0xFF0010FF to 0xFF001100",
       LayoutOf({RegionOf("data", 0x1000, 0x100, 1), RegionOf("data", 0x10FF, 0x10, 2)})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    try {
      flashmap::BuildImage(c.layout);
      ADD_FAILURE() << "built";
    } catch (const flashmap::LayoutError& error) {
      EXPECT_EQ(std::string(error.what()).substr(0, std::strlen(c.message)), c.message);
    }
  }
}

TEST(FlashmapImageTest, TheCheckFindsWhatMakesAnImageUnsound) {
  flashmap::Region waived = RegionOf("firmware-info", 0x3000, 0x10, 7);
  waived.attributes = flashmap::kUnverified;
  const std::vector<uint8_t> sound =
      flashmap::BuildImage(LayoutOf({RegionOf("data", 0x1000, 0x100, 1), waived, RegionOf("data", 0x2000, 0x10, 2)}));
  struct Case {
    const char* what;
    void (*patch)(std::vector<uint8_t>& image);
    std::vector<std::string> problems;
    bool beyond_image = false;  // the problems claim bytes the image lacks
  } cases[] = {
      {"sound", [](std::vector<uint8_t>&) {}, {}},
      {"waived region changed", [](std::vector<uint8_t>& image) { image[0x3000] = 0; }, {}},
      {"header byte", [](std::vector<uint8_t>& image) { image[0x112] = 1; }, {"header bytes sum to 0x1, not 0"}},
      {"region changed",
       [](std::vector<uint8_t>& image) { image[0x10FF] = 0; },
       {"entry 1 (data): digest differs: the table has "}},
      {"hash type",
       [](std::vector<uint8_t>& image) {
         image[0x110] = 1;
         flashmap::SealHeader(image, 0x100);
       },
       {"hash type 1 is not supported (0 is SHA-256)"}},
      {"region outside",
       [](std::vector<uint8_t>& image) { image[0x100 + 0x1C + 2 * 0x54 + 0x22] = 0x01; },  // offset 0x12000
       {"entry 3 (data): its region 0xFF012000 to 0xFF012010 lies outside the image (0xFF000000 to 0xFF010000)"},
       true},
      {"region past the address space",
       [](std::vector<uint8_t>& image) { std::memset(&image[0x100 + 0x1C + 2 * 0x54 + 0x20], 0xFF, 8); },
       {"entry 3 (data): its region runs past the top of the address space"},
       true},
      {"map length",
       [](std::vector<uint8_t>& image) {
         image[0x106] = 0x01;  // 0x10118
         flashmap::SealHeader(image, 0x100);
       },
       {"map length 0x10118 runs past the end of the image"},
       true},
      {"entry size",
       [](std::vector<uint8_t>& image) {
         image[0x10C] = 0x10;
         flashmap::SealHeader(image, 0x100);
       },
       {"entry size 0x10 is smaller than an entry (0x54)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> image = sound;
    c.patch(image);
    const std::optional<flashmap::CheckedTable> table = flashmap::CheckTable(image, 0x100, std::nullopt);
    ASSERT_TRUE(table.has_value());
    ASSERT_EQ(table->problems.size(), c.problems.size());
    for (size_t i = 0; i < c.problems.size(); ++i)
      EXPECT_EQ(table->problems[i].substr(0, c.problems[i].size()), c.problems[i]);
    EXPECT_EQ(table->beyond_image, c.beyond_image ? table->problems : std::vector<std::string>{});
  }
  EXPECT_FALSE(flashmap::CheckTable(sound, 0x101, std::nullopt).has_value());
  EXPECT_FALSE(flashmap::CheckTable(sound, sound.size() - 0x1B, std::nullopt).has_value());
}

TEST(FlashmapImageTest, TheDumpReadsAsTheTableSays) {
  flashmap::Region board = RegionOf("board", 0x2000, 0x100, 0);
  // The flag value is what makes the dump add its note about SKU lookups.
  board.id = flashmap::BoardRegionId(3, 0xFFFF, 0x8000);
  const std::vector<uint8_t> image = flashmap::BuildImage(LayoutOf({board}));
  const std::string dump = flashmap::DescribeTable(*flashmap::CheckTable(image, 0x100, std::nullopt));
  EXPECT_NE(dump.find("flash base    0xFF000000"), std::string::npos) << dump;
  EXPECT_NE(dump.find("entry 1 (board)"), std::string::npos) << dump;
  EXPECT_NE(dump.find("board region  sku 3, key 0xFFFF, flags 0x8000 (excluded from SKU lookups)"), std::string::npos)
      << dump;
  EXPECT_NE(dump.find("region        0x2000 + 0x100 = 0xFF002000 to 0xFF002100"), std::string::npos) << dump;
  EXPECT_NE(dump.find(": digest matches"), std::string::npos) << dump;
}

}  // namespace
