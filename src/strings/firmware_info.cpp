#include "strings/firmware_info.h"

#include "diag/format.h"
#include "flash/flash_map.h"
#include "lib/mem.h"
#include "platform/status.h"
#include "strings/build_date.h"

namespace pcm {

namespace {

constexpr UINT64 kBuildDateOffset = 6;
constexpr UINT64 kBuildTimeOffset = 10;
constexpr UINT64 kFixedTextOffsets[] = {14, 39, 65};
constexpr UINT64 kMarkerChainOffset = 347;
constexpr UINT64 kBcdDateBytes = 3;
// Room for a formatted date or time and its terminator.
constexpr UINT64 kFormattedSize = 32;

struct Marker {
  const CHAR8* chars;
  UINT64 length;
};
// The marker texts from offset 347 on, in the order they follow one another.
constexpr Marker kMarkerChain[] = {{"$VEREX", 6}, {"$PRODEX", 7}, {"$CCBVEX", 7}};
constexpr Marker kReleaseDateMarker = {"$RDATE", 6};

// The region's bytes; nothing is read at or past its size.
class RegionBytes {
 public:
  RegionBytes(const UINT8* bytes, UINT64 size) : bytes_(bytes), size_(size) {}

  bool Holds(UINT64 offset, UINT64 length) const { return offset <= size_ && length <= size_ - offset; }
  const UINT8* At(UINT64 offset) const { return bytes_ + offset; }

  bool HasMarker(UINT64 offset, const Marker& marker) const {
    return Holds(offset, marker.length) && MemCompare(At(offset), marker.chars, marker.length) == 0;
  }

  // Bytes of the text at `offset` with its terminator; 0 when it does not end inside.
  UINT64 TextSize(UINT64 offset) const {
    for (UINT64 end = offset; end < size_; ++end)
      if (bytes_[end] == 0) return end - offset + 1;
    return 0;
  }

 private:
  const UINT8* bytes_;
  UINT64 size_;
};

// Where the text after the marker of `kind` starts (kinds 5 to 7), stepping past the texts of
// the earlier markers that stand in the chain; nothing when the marker is not there.
bool MarkedTextOffset(const RegionBytes& region, FirmwareInfoKind kind, UINT64* offset) {
  const UINT64 wanted = static_cast<UINT64>(kind) - static_cast<UINT64>(FirmwareInfoKind::Version);
  UINT64 at = kMarkerChainOffset;
  for (UINT64 i = 0; i < wanted; ++i) {
    if (!region.HasMarker(at, kMarkerChain[i])) continue;
    const UINT64 size = region.TextSize(at);
    if (size == 0) return false;
    at += size;
  }
  if (!region.HasMarker(at, kMarkerChain[wanted])) return false;
  *offset = at + kMarkerChain[wanted].length;
  return true;
}

// The release date after the first "$RDATE" whose BCD bytes lie inside the region; zero, which
// is no valid date, without one.
EFI_TIME ReleaseDate(const RegionBytes& region) {
  EFI_TIME date{};
  for (UINT64 at = kMarkerChainOffset; region.Holds(at, kReleaseDateMarker.length + kBcdDateBytes); ++at) {
    if (!region.HasMarker(at, kReleaseDateMarker)) continue;
    static_cast<void>(BcdDateDecode(region.At(at + kReleaseDateMarker.length), &date));  // never null here
    break;
  }
  return date;
}

// The build date and time, when the region holds them and they are valid.
bool BuildDateTimeOf(const RegionBytes& region, EFI_TIME* date) {
  constexpr UINT64 kTimeBytes = 3;
  if (!region.Holds(kBuildDateOffset, kBuildTimeOffset + kTimeBytes - kBuildDateOffset)) return false;
  *date = {};
  static_cast<void>(BcdDateDecode(region.At(kBuildDateOffset), date));  // never null here
  date->Hour = BcdValue(*region.At(kBuildTimeOffset));
  date->Minute = BcdValue(*region.At(kBuildTimeOffset + 1));
  date->Second = BcdValue(*region.At(kBuildTimeOffset + 2));
  return DateTimeValid(*date);
}

// An 8-bit text and its size, terminator included; size 0: there is none.
struct SourceText {
  const UINT8* chars;
  UINT64 size;
};
using FormattedText = CHAR8[kFormattedSize];

SourceText Formatted(const FormattedText& text, UINT64 length) {
  return {reinterpret_cast<const UINT8*>(text), length + 1};
}

SourceText FormattedDate(FormattedText& text, const EFI_TIME& date) {
  return Formatted(text, FormatToBuffer(text, kFormattedSize, "%02d/%02d/%04d", date.Month, date.Day, date.Year));
}

SourceText InRegion(const RegionBytes& region, UINT64 offset) { return {region.At(offset), region.TextSize(offset)}; }

SourceText SourceOf(const RegionBytes& region, FirmwareInfoKind kind, FormattedText& formatted) {
  EFI_TIME date{};
  UINT64 offset = 0;
  switch (kind) {
    case FirmwareInfoKind::BuildDate:
      return BuildDateTimeOf(region, &date) ? FormattedDate(formatted, date) : SourceText{};
    case FirmwareInfoKind::BuildTime:
      if (!BuildDateTimeOf(region, &date)) return {};
      return Formatted(
          formatted, FormatToBuffer(formatted, kFormattedSize, "%02d:%02d:%02d", date.Hour, date.Minute, date.Second));
    case FirmwareInfoKind::ReleaseDate:
      date = ReleaseDate(region);
      return DateTimeValid(date) ? FormattedDate(formatted, date) : SourceText{};
    case FirmwareInfoKind::FirstText:
    case FirmwareInfoKind::SecondText:
    case FirmwareInfoKind::ThirdText:
      return InRegion(region,
                      kFixedTextOffsets[static_cast<INT32>(kind) - static_cast<INT32>(FirmwareInfoKind::FirstText)]);
    default: return MarkedTextOffset(region, kind, &offset) ? InRegion(region, offset) : SourceText{};
  }
}

}  // namespace

EFI_STATUS FirmwareInfoGet(FirmwareInfoKind kind, UINT64* capacity, CHAR16* buffer) {
  if (buffer == nullptr || capacity == nullptr) return EFI_INVALID_PARAMETER;
  if (kind < FirmwareInfoKind::BuildDate || kind > FirmwareInfoKind::ReleaseDate) return EFI_INVALID_PARAMETER;
  EFI_PHYSICAL_ADDRESS address = 0;
  UINT64 region_size = 0;
  // Address and size from one lookup: each lookup hashes the whole region.
  if (EFI_ERROR(FlashMapFind(FirmwareInfoRegionGuid, 1, &address, &region_size)) || address == 0) return EFI_NOT_FOUND;

  FormattedText formatted;
  const SourceText source =
      SourceOf(RegionBytes(reinterpret_cast<const UINT8*>(address), region_size), kind, formatted);
  if (source.size == 0) return EFI_NOT_FOUND;
  const UINT64 room = *capacity;
  *capacity = source.size;
  if (source.size > room) return EFI_BUFFER_TOO_SMALL;
  // Bytes above 0x7F are taken as Latin-1.
  for (UINT64 i = 0; i < source.size; ++i) buffer[i] = source.chars[i];
  return EFI_SUCCESS;
}

}  // namespace pcm
