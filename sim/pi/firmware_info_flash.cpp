/*
 * Turns optional firmware details into the bytes of an information region and wraps them in a
 * flash image. FirmwareInfoRegion writes dates and texts at fixed offsets, then appends the marked
 * strings wherever the region ends at that moment, so the order of those appends is the layout.
 * FirmwareInfoFlash takes finished region bytes, whoever made them, and sizes the image around
 * them.
 */
#include "sim/pi/firmware_info_flash.h"

#include "tools/flashmap/image.h"

namespace sim {

namespace {

constexpr uint64_t kBuildDateOffset = 6;
constexpr uint64_t kBuildTimeOffset = 10;
// The last entry bounds the third text and starts none. Text i owns the bytes up to the next
// entry, so the first has 39 - 14 = 25: 24 characters and the NUL.
constexpr uint64_t kTextOffsets[] = {14, 39, 65, kFirmwareInfoMarkerOffset};
constexpr uint64_t kPageBytes = 0x1000;
// The flash device map leads the image; the region comes after it.
constexpr uint64_t kMapBytes = 0x100;

// Puts the tens in the high nibble and the units in the low one, so 59 becomes 0x59. Callers keep
// `last` at 99 or below, which two digits can hold.
uint8_t Bcd(int value, const char* field, int first, int last) {
  if (value < first || value > last)
    throw std::invalid_argument(std::string(field) + " " + std::to_string(value) + " is not from " +
                                std::to_string(first) + " to " + std::to_string(last));
  return static_cast<uint8_t>((value / 10) << 4 | value % 10);
}

std::vector<uint8_t> DateBytes(const FirmwareInfoFields::Date& date, const char* what) {
  return {Bcd(date.year - 2000, (std::string(what) + " year - 2000").c_str(), 0, 99), Bcd(date.month, "month", 1, 12),
          Bcd(date.day, "day", 1, 31)};
}

void Put(std::vector<uint8_t>& region, uint64_t at, const std::vector<uint8_t>& bytes) {
  // Only grows the region; a gap before `at` is filled with zeros.
  if (region.size() < at + bytes.size()) region.resize(at + bytes.size());
  std::copy(bytes.begin(), bytes.end(), region.begin() + static_cast<std::ptrdiff_t>(at));
}

std::vector<uint8_t> Terminated(const std::string& text) {
  std::vector<uint8_t> bytes(text.begin(), text.end());
  bytes.push_back(0);
  return bytes;
}

}  // namespace

std::vector<uint8_t> FirmwareInfoRegion(const FirmwareInfoFields& fields) {
  // Starting with 14 zero bytes leaves an absent date or time, and the unused bytes 9 and 13, at
  // zero.
  std::vector<uint8_t> region(kTextOffsets[0], 0);
  if (fields.build_date) Put(region, kBuildDateOffset, DateBytes(*fields.build_date, "build"));
  if (fields.build_time) {
    const FirmwareInfoFields::Time& time = *fields.build_time;
    Put(region, kBuildTimeOffset,
        {Bcd(time.hour, "hour", 0, 23), Bcd(time.minute, "minute", 0, 59), Bcd(time.second, "second", 0, 59)});
  }
  for (size_t i = 0; i < fields.texts.size(); ++i) {
    const std::string& text = fields.texts[i];
    // A NUL inside the text would end it early for a reader, and the strict size limit keeps a
    // byte for the terminator.
    if (text.find('\0') != std::string::npos || text.size() >= kTextOffsets[i + 1] - kTextOffsets[i])
      throw std::invalid_argument("identification text " + std::to_string(i + 1) + " holds at most " +
                                  std::to_string(kTextOffsets[i + 1] - kTextOffsets[i] - 1) + " characters");
    Put(region, kTextOffsets[i], Terminated(text));
  }
  // Moves the end to the marker offset however short the texts were. It cannot cut anything, since
  // the third text with its NUL ends at 347 at the latest.
  region.resize(kFirmwareInfoMarkerOffset, 0);
  const std::pair<const char*, const std::optional<std::string>*> markers[] = {
      {"$VEREX", &fields.version}, {"$PRODEX", &fields.product}, {"$CCBVEX", &fields.ccb_version}};
  for (const auto& [marker, text] : markers)
    if (*text) Put(region, region.size(), Terminated(marker + **text));
  if (fields.release_date) {
    const std::vector<uint8_t> date = DateBytes(*fields.release_date, "release");
    Put(region, region.size(), {'$', 'R', 'D', 'A', 'T', 'E', date[0], date[1], date[2]});
  }
  if (fields.size != 0) {
    if (fields.size < region.size())
      throw std::invalid_argument("size " + std::to_string(fields.size) + " cannot hold the " +
                                  std::to_string(region.size()) + " bytes of the fields");
    region.resize(fields.size, 0);
  }
  return region;
}

PlatformServicesConfig::Flash FirmwareInfoFlash(const std::vector<uint8_t>& region) {
  flashmap::Layout layout;
  layout.base = FlashImageMemory::kLowMemoryBase;
  // Rounds map and region up to whole pages: a region of 3840 bytes fills one page exactly, 3841
  // bytes take two.
  layout.size = (kMapBytes + region.size() + kPageBytes - 1) / kPageBytes * kPageBytes;
  flashmap::Region info;
  info.type = *flashmap::RegionTypeNamed("firmware-info");
  // The rounding slack falls between map and region. A 400-byte region in a 4096-byte image starts
  // at 3696.
  info.offset = layout.size - region.size();
  info.size = region.size();
  info.contents = region;
  layout.regions.push_back(info);
  return {layout.base, flashmap::BuildImage(layout), layout.base + layout.map_offset};
}

}  // namespace sim
