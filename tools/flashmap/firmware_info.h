// The firmware information region as a platform's build lays it out in flash. Offsets from the
// region's start:
//   6-8    build year within the century, month, day (packed BCD); 9 unused
//   10-12  build hour, minute, second (packed BCD); 13 unused
//   14     first identification text, NUL-terminated, at most 24 characters
//   39     second identification text, at most 25 characters
//   65     third identification text, at most 281 characters
//   347    "$VEREX" text, "$PRODEX" text, "$CCBVEX" text, each NUL-terminated and each
//          optional, one after the other; then optionally "$RDATE" and three BCD bytes
//          (year within the century, month, day)
// A layout may describe it by these fields; fwsim's boards do too, and its report reads them back.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace flashmap {

struct FirmwareInfoFields {
  struct Date {
    int year;  // 2000 to 2099
    int month;
    int day;
    bool operator==(const Date&) const = default;
  };
  struct Time {
    int hour;
    int minute;
    int second;
    bool operator==(const Time&) const = default;
  };

  std::optional<Date> build_date;  // absent: zero bytes
  std::optional<Time> build_time;
  std::array<std::string, 3> texts;  // the identification texts, 7-bit ASCII
  std::optional<std::string> version;
  std::optional<std::string> product;
  std::optional<std::string> ccb_version;
  std::optional<Date> release_date;
  uint64_t size = 0;  // 0: as long as the fields need
};

// Where the fields that have no room of their own may start.
inline constexpr uint64_t kFirmwareInfoMarkerOffset = 347;

// Throws std::invalid_argument naming the field that does not fit the layout.
std::vector<uint8_t> FirmwareInfoRegion(const FirmwareInfoFields& fields);

// The fields as a region's bytes hold them, read by this tool's own reading: a date or time
// whose bytes are no packed BCD of a valid one is absent (and a build time without a build date),
// as is a text that does not end inside the region or a marker the region does not hold. `size`
// is the region's.
FirmwareInfoFields ReadFirmwareInfo(const std::vector<uint8_t>& region);

}  // namespace flashmap
