// The firmware file tool's formats, read back with this file's own walk of the bytes: the
// checksums, the state bits, the sections and their alignment, the expressions and the volume.
// UEFIExtract reads the UEFI tree's files as a second, independent parser.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "tools/ffs/firmware_file.h"
#include "tools/ffs/firmware_volume.h"

namespace {

using firmware_files::Bytes;

constexpr firmware_files::Guid kFirst = {0xE2, 0x68, 0x56, 0x1E, 0x81, 0x84, 0xD4, 0x11,
                                         0xBC, 0xF1, 0x00, 0x80, 0xC7, 0x3C, 0x88, 0x81};
constexpr firmware_files::Guid kSecond = {0x18, 0xF8, 0x41, 0x64, 0x62, 0x63, 0x53, 0x45,
                                          0xB5, 0x70, 0x7D, 0xBA, 0x31, 0xDD, 0x24, 0x53};

uint32_t Size24(const Bytes& bytes, size_t at) { return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16; }
unsigned Sum8(const Bytes& bytes, size_t from, size_t to) {
  return std::accumulate(bytes.begin() + from, bytes.begin() + to, 0u) % 0x100;
}

struct Section {
  size_t at;
  uint8_t type;
  Bytes body;
};

// The sections of a file's data, walked by their sizes from 4-byte boundaries.
std::vector<Section> Sections(const Bytes& file) {
  std::vector<Section> sections;
  for (size_t at = 24; at < file.size(); at = (at + Size24(file, at) + 3) / 4 * 4) {
    const uint32_t size = Size24(file, at);
    if (size < 4 || at + size > file.size()) return {};
    sections.push_back({at, file[at + 3], Bytes(file.begin() + at + 4, file.begin() + at + size)});
  }
  return sections;
}

firmware_files::FirmwareFile ExampleFile(firmware_files::FileType type) {
  firmware_files::FirmwareFile file;
  file.name = kFirst;
  file.type = type;
  file.pe32_image = Bytes(37, 0x5A);  // an odd size, so that the next section needs padding
  file.dxe_depex = {kFirst, kSecond};
  if (type == firmware_files::FileType::CombinedSmmDxe) file.smm_depex = std::vector<firmware_files::Guid>{kSecond};
  file.user_interface = "Pc";
  file.version = "1.0";
  file.build_number = 0x1234;
  return file;
}

TEST(FirmwareFileTest, ExpressionsPushEachInterfaceAndAndItWithThoseBefore) {
  EXPECT_EQ(firmware_files::AllOfExpression({}), (Bytes{0x06, 0x08}));  // TRUE END
  Bytes two{0x02};
  two.insert(two.end(), kFirst.begin(), kFirst.end());
  two.push_back(0x02);
  two.insert(two.end(), kSecond.begin(), kSecond.end());
  two.insert(two.end(), {0x03, 0x08});  // AND END
  EXPECT_EQ(firmware_files::AllOfExpression({kFirst, kSecond}), two);
}

TEST(FirmwareFileTest, HeaderHoldsNameTypeSizeChecksumsAndTheStateOfAValidFile) {
  for (firmware_files::FileType type : {firmware_files::FileType::Driver, firmware_files::FileType::CombinedSmmDxe}) {
    const Bytes file = firmware_files::FileBytes(ExampleFile(type));
    EXPECT_TRUE(std::equal(kFirst.begin(), kFirst.end(), file.begin()));
    EXPECT_EQ(file[18], static_cast<uint8_t>(type));
    EXPECT_EQ(file[19], 0x40);  // the data checksum is kept
    EXPECT_EQ(Size24(file, 20), file.size());
    Bytes header(file.begin(), file.begin() + 24);
    header[17] = 0;  // the header checksum is taken with the data checksum and the state as zero
    header[23] = 0;
    EXPECT_EQ(Sum8(header, 0, 24), 0u);
    EXPECT_EQ((Sum8(file, 24, file.size()) + file[17]) % 0x100, 0u);
    EXPECT_EQ(file[23], 0xF8);  // construction, header valid and data valid, inverted
  }
}

TEST(FirmwareFileTest, SectionsFollowInOrderEachAlignedToFourBytes) {
  const firmware_files::FirmwareFile example = ExampleFile(firmware_files::FileType::CombinedSmmDxe);
  const std::vector<Section> sections = Sections(firmware_files::FileBytes(example));
  ASSERT_EQ(sections.size(), 5u);
  const uint8_t types[] = {0x13, 0x1C, 0x10, 0x15, 0x14};
  for (size_t i = 0; i < sections.size(); ++i) {
    EXPECT_EQ(sections[i].type, types[i]) << i;
    EXPECT_EQ(sections[i].at % 4, 0u) << i;
  }
  EXPECT_EQ(sections[0].body, firmware_files::AllOfExpression(example.dxe_depex));
  EXPECT_EQ(sections[1].body, firmware_files::AllOfExpression(*example.smm_depex));
  EXPECT_EQ(sections[2].body, example.pe32_image);
  EXPECT_EQ(sections[3].body, (Bytes{'P', 0, 'c', 0, 0, 0}));
  EXPECT_EQ(sections[4].body, (Bytes{0x34, 0x12, '1', 0, '.', 0, '0', 0, 0, 0}));
  EXPECT_EQ(Sections(firmware_files::FileBytes(ExampleFile(firmware_files::FileType::Driver))).size(),
            4u);  // no SMM expression
}

TEST(FirmwareFileTest, RefusesWhatTheFormatCannotHold) {
  firmware_files::FirmwareFile smm_in_driver = ExampleFile(firmware_files::FileType::Driver);
  smm_in_driver.smm_depex = std::vector<firmware_files::Guid>{};
  firmware_files::FirmwareFile combined_without = ExampleFile(firmware_files::FileType::CombinedSmmDxe);
  combined_without.smm_depex.reset();
  firmware_files::FirmwareFile too_large = ExampleFile(firmware_files::FileType::Driver);
  too_large.pe32_image.resize(0xFFFFFF);
  firmware_files::FirmwareFile wide_name = ExampleFile(firmware_files::FileType::Driver);
  wide_name.user_interface = "Pc\xC3\xA9";
  for (const firmware_files::FirmwareFile& file : {smm_in_driver, combined_without, too_large, wide_name})
    EXPECT_THROW(static_cast<void>(firmware_files::FileBytes(file)), firmware_files::FormatError)
        << file.user_interface;
}

TEST(FirmwareVolumeTest, HeaderChecksumBlockMapAndFilesAtEightByteBoundaries) {
  const Bytes first = firmware_files::FileBytes(ExampleFile(firmware_files::FileType::Driver));
  const Bytes second = firmware_files::FileBytes(ExampleFile(firmware_files::FileType::CombinedSmmDxe));
  ASSERT_NE(first.size() % 8, 0u);  // so that the second file needs padding
  const Bytes volume = firmware_files::VolumeBytes({first, second}, 0x200);
  ASSERT_EQ(volume.size() % 0x200, 0u);
  const auto u16 = [&](size_t at) { return static_cast<unsigned>(volume[at] | volume[at + 1] << 8); };
  const auto u32 = [&](size_t at) { return u16(at) | u16(at + 2) << 16; };
  EXPECT_EQ(u32(0x28), 0x4856465Fu);  // "_FVH"
  EXPECT_EQ(u32(0x20), volume.size());
  EXPECT_EQ(u32(0x2C) & 0x800, 0x800u);  // erase polarity 1
  const size_t header_size = u16(0x30);
  EXPECT_EQ(header_size, 0x48u);
  unsigned sum = 0;
  for (size_t at = 0; at < header_size; at += 2) sum += u16(at);
  EXPECT_EQ(sum % 0x10000, 0u);
  EXPECT_EQ(u32(0x38) * u32(0x3C), volume.size());  // the block map covers the volume
  EXPECT_EQ(u32(0x40) | u32(0x44), 0u);             // and ends with a zero entry
  const size_t second_at = (header_size + first.size() + 7) / 8 * 8;
  EXPECT_TRUE(std::equal(first.begin(), first.end(), volume.begin() + header_size));
  EXPECT_TRUE(std::equal(second.begin(), second.end(), volume.begin() + second_at));
  EXPECT_TRUE(
      std::all_of(volume.begin() + second_at + second.size(), volume.end(), [](uint8_t b) { return b == 0xFF; }));
  EXPECT_THROW(static_cast<void>(firmware_files::VolumeBytes({first}, 12)), firmware_files::FormatError);
}

}  // namespace
