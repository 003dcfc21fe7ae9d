#include "tools/flashmap/firmware_info.h"

#include <algorithm>
#include <string_view>

namespace flashmap {

namespace {

constexpr uint64_t kBuildDateOffset = 6;
constexpr uint64_t kBuildTimeOffset = 10;
constexpr uint64_t kTextOffsets[] = {14, 39, 65, kFirmwareInfoMarkerOffset};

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
  if (region.size() < at + bytes.size()) region.resize(at + bytes.size());
  std::copy(bytes.begin(), bytes.end(), region.begin() + static_cast<std::ptrdiff_t>(at));
}

std::vector<uint8_t> Terminated(const std::string& text) {
  std::vector<uint8_t> bytes(text.begin(), text.end());
  bytes.push_back(0);
  return bytes;
}

// The packed BCD byte's value, or none for a byte that is no such digit pair.
std::optional<int> FromBcd(uint8_t byte) {
  if ((byte >> 4) > 9 || (byte & 0xF) > 9) return std::nullopt;
  return (byte >> 4) * 10 + (byte & 0xF);
}

std::optional<FirmwareInfoFields::Date> DateAt(const std::vector<uint8_t>& region, size_t at) {
  if (at + 3 > region.size()) return std::nullopt;
  std::optional<int> year = FromBcd(region[at]), month = FromBcd(region[at + 1]), day = FromBcd(region[at + 2]);
  if (!year || !month || !day || *month < 1 || *month > 12 || *day < 1 || *day > 31) return std::nullopt;
  return FirmwareInfoFields::Date{2000 + *year, *month, *day};
}

std::optional<FirmwareInfoFields::Time> TimeAt(const std::vector<uint8_t>& region, size_t at) {
  if (at + 3 > region.size()) return std::nullopt;
  std::optional<int> hour = FromBcd(region[at]), minute = FromBcd(region[at + 1]), second = FromBcd(region[at + 2]);
  if (!hour || !minute || !second || *hour > 23 || *minute > 59 || *second > 59) return std::nullopt;
  return FirmwareInfoFields::Time{*hour, *minute, *second};
}

// The NUL-terminated text at `at`, when it ends inside the region.
std::optional<std::string> TextAt(const std::vector<uint8_t>& region, size_t at) {
  if (at >= region.size()) return std::nullopt;
  auto end = std::find(region.begin() + static_cast<std::ptrdiff_t>(at), region.end(), 0);
  if (end == region.end()) return std::nullopt;
  return std::string(region.begin() + static_cast<std::ptrdiff_t>(at), end);
}

// Where the marker's first occurrence from the marker offset on ends, or none.
std::optional<size_t> AfterMarker(const std::vector<uint8_t>& region, std::string_view marker) {
  if (region.size() <= kFirmwareInfoMarkerOffset) return std::nullopt;
  auto found = std::search(region.begin() + kFirmwareInfoMarkerOffset, region.end(), marker.begin(), marker.end());
  if (found == region.end()) return std::nullopt;
  return static_cast<size_t>(found - region.begin()) + marker.size();
}

}  // namespace

std::vector<uint8_t> FirmwareInfoRegion(const FirmwareInfoFields& fields) {
  std::vector<uint8_t> region(kTextOffsets[0], 0);
  if (fields.build_date) Put(region, kBuildDateOffset, DateBytes(*fields.build_date, "build"));
  if (fields.build_time) {
    const FirmwareInfoFields::Time& time = *fields.build_time;
    Put(region, kBuildTimeOffset,
        {Bcd(time.hour, "hour", 0, 23), Bcd(time.minute, "minute", 0, 59), Bcd(time.second, "second", 0, 59)});
  }
  for (size_t i = 0; i < fields.texts.size(); ++i) {
    const std::string& text = fields.texts[i];
    if (text.find('\0') != std::string::npos || text.size() >= kTextOffsets[i + 1] - kTextOffsets[i])
      throw std::invalid_argument("identification text " + std::to_string(i + 1) + " holds at most " +
                                  std::to_string(kTextOffsets[i + 1] - kTextOffsets[i] - 1) + " characters");
    Put(region, kTextOffsets[i], Terminated(text));
  }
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

FirmwareInfoFields ReadFirmwareInfo(const std::vector<uint8_t>& region) {
  FirmwareInfoFields fields;
  fields.size = region.size();
  // A date and a time that are all zero bytes are none written.
  const bool dated = region.size() >= kBuildTimeOffset + 3 &&
                     std::any_of(region.begin() + kBuildDateOffset, region.begin() + kBuildTimeOffset + 3,
                                 [](uint8_t byte) { return byte != 0; });
  if (dated) {
    fields.build_date = DateAt(region, kBuildDateOffset);
    // A time is of the build the date names: none without a date.
    if (fields.build_date) fields.build_time = TimeAt(region, kBuildTimeOffset);
  }
  for (size_t i = 0; i < fields.texts.size(); ++i) fields.texts[i] = TextAt(region, kTextOffsets[i]).value_or("");
  const std::pair<std::string_view, std::optional<std::string>*> markers[] = {
      {"$VEREX", &fields.version}, {"$PRODEX", &fields.product}, {"$CCBVEX", &fields.ccb_version}};
  for (const auto& [marker, text] : markers)
    if (std::optional<size_t> at = AfterMarker(region, marker)) *text = TextAt(region, *at);
  if (std::optional<size_t> at = AfterMarker(region, "$RDATE")) fields.release_date = DateAt(region, *at);
  return fields;
}

}  // namespace flashmap
