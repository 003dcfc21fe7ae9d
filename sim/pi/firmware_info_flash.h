// The firmware information region as a platform's build lays it out in flash, and a flash image
// that holds it where its flash device map says (laid out with flashmap). Offsets from the
// region's start:
//   6-8    build year within the century, month, day (packed BCD); 9 unused
//   10-12  build hour, minute, second (packed BCD); 13 unused
//   14     first identification text, NUL-terminated, at most 24 characters
//   39     second identification text, at most 25 characters
//   65     third identification text, at most 281 characters
//   347    "$VEREX" text, "$PRODEX" text, "$CCBVEX" text, each NUL-terminated and each
//          optional, one after the other; then optionally "$RDATE" and three BCD bytes
//          (year within the century, month, day)
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "sim/pi/platform_services.h"

namespace sim {

struct FirmwareInfoFields {
  struct Date {
    int year;  // 2000 to 2099
    int month;
    int day;
  };
  struct Time {
    int hour;
    int minute;
    int second;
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

// A flash image at FlashImageMemory::kLowMemoryBase whose flash device map names `region` as
// the firmware information region, its digest recorded; the region ends the image, so that
// the byte after it is not mapped.
PlatformServicesConfig::Flash FirmwareInfoFlash(const std::vector<uint8_t>& region);

}  // namespace sim
