// The firmware information region by its fields: a layout describes it so, and flashmap reads
// the fields back from the region's bytes, as fwsim's report shows them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/flashmap/firmware_info.h"
#include "tools/flashmap/guid.h"
#include "tools/flashmap/layout.h"

namespace {

using flashmap::FirmwareInfoFields;

FirmwareInfoFields Full() {
  FirmwareInfoFields fields;
  fields.build_date = FirmwareInfoFields::Date{2023, 5, 17};
  fields.build_time = FirmwareInfoFields::Time{9, 5, 7};
  fields.texts = {"TRV.1.04.0217", "Tervane L-14 Rev B", "EC 1.7.3"};
  fields.version = "1.04.0217";
  fields.product = "L-14";
  fields.ccb_version = "CCB-7";
  fields.release_date = FirmwareInfoFields::Date{2023, 6, 1};
  return fields;
}

void ExpectSameFields(const FirmwareInfoFields& read, const FirmwareInfoFields& written) {
  EXPECT_EQ(read.build_date, written.build_date);
  EXPECT_EQ(read.build_time, written.build_time);
  EXPECT_EQ(read.texts, written.texts);
  EXPECT_EQ(read.version, written.version);
  EXPECT_EQ(read.product, written.product);
  EXPECT_EQ(read.ccb_version, written.ccb_version);
  EXPECT_EQ(read.release_date, written.release_date);
}

TEST(FlashmapFirmwareInfoTest, TheFieldsReadBackAsTheyWereWritten) {
  FirmwareInfoFields only_product;
  only_product.product = "L-14";
  for (const FirmwareInfoFields& fields : {Full(), only_product, FirmwareInfoFields{}}) {
    const std::vector<uint8_t> region = flashmap::FirmwareInfoRegion(fields);
    const FirmwareInfoFields read = flashmap::ReadFirmwareInfo(region);
    EXPECT_EQ(read.size, region.size());
    ExpectSameFields(read, fields);
  }
}

TEST(FlashmapFirmwareInfoTest, BytesThatHoldNoFieldReadAsNone) {
  // Spaces everywhere: 0x20 is a BCD year but no month, and no text ends inside the region.
  FirmwareInfoFields read = flashmap::ReadFirmwareInfo(std::vector<uint8_t>(0x200, 0x20));
  EXPECT_FALSE(read.build_date);
  EXPECT_FALSE(read.build_time);
  EXPECT_EQ(read.texts, (std::array<std::string, 3>{}));
  EXPECT_FALSE(read.version);
  // A marker whose text runs to the region's end has none.
  std::vector<uint8_t> cut = flashmap::FirmwareInfoRegion(Full());
  cut.resize(cut.size() - 20);
  EXPECT_EQ(flashmap::ReadFirmwareInfo(cut).version, "1.04.0217");
  EXPECT_FALSE(flashmap::ReadFirmwareInfo(cut).ccb_version);
}

TEST(FlashmapFirmwareInfoTest, ALayoutDescribesTheRegionByItsFields) {
  const flashmap::Layout layout = flashmap::ParseLayout(R"(
size = 0x2000
base = 0x60000000
[map]
offset = 0
[[region]]
type = "firmware-info"
offset = 0x1000
[region.fields]
build_date = 2023-05-17
build_time = 09:05:07
texts = ["TRV.1.04.0217", "Tervane L-14 Rev B", "EC 1.7.3"]
version = "1.04.0217"
product = "L-14"
ccb_version = "CCB-7"
release_date = 2023-06-01
)",
                                                        "layout.toml", ".");
  ASSERT_EQ(layout.regions.size(), 1u);
  EXPECT_EQ(layout.regions[0].contents, flashmap::FirmwareInfoRegion(Full()));
  EXPECT_EQ(layout.regions[0].size, layout.regions[0].contents.size());
}

TEST(FlashmapFirmwareInfoTest, FieldsThatCannotBeAreNamedWithTheirPlace) {
  const std::string head = "size = 0x2000\nbase = 0\n[map]\noffset = 0\n[[region]]\noffset = 0x1000\n";
  struct Case {
    std::string text;
    std::string message;
  } cases[] = {
      {head + "type = \"data\"\n[region.fields]\nversion = \"1\"\n",
       "layout.toml:8:1: region 1: fields: only a firmware-info region is described by its fields"},
      {head + "type = \"firmware-info\"\nfile = \"info.bin\"\n[region.fields]\nversion = \"1\"\n",
       "layout.toml:8:8: region 1: file: a region has a file or its fields"},
      {head + "type = \"firmware-info\"\n[region.fields]\nversoin = \"1\"\n",
       "layout.toml:9:1: unknown key \"versoin\" in [[region]] 1 fields; did you mean \"version\"?"},
      {head + "type = \"firmware-info\"\n[region.fields]\nbuild_date = \"yesterday\"\n",
       "layout.toml:9:14: region 1: fields: build_date: expected a date (2023-05-17)"},
      {head + "type = \"firmware-info\"\n[region.fields]\ntexts = [\"" + std::string(30, 'x') + "\"]\n",
       "layout.toml:8:1: region 1: fields: identification text 1 holds at most 24 characters"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      flashmap::ParseLayout(c.text, "layout.toml", ".");
      ADD_FAILURE() << "accepted";
    } catch (const flashmap::LayoutError& error) {
      EXPECT_EQ(std::string(error.what()), c.message);
    }
  }
}

}  // namespace
