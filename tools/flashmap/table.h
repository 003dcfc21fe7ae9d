// Reading the flash device map back out of an image, and checking it as the driver will use
// it: the header's byte sum and bounds, and every region's place and digest. This reader is
// the tool's own; it shares nothing with the driver's, so that a mistake in one shows in the
// other.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/flashmap/image.h"

namespace flashmap {

struct TableHeader {
  uint32_t signature = 0;
  uint32_t map_length = 0;
  uint32_t entry_offset = 0;
  uint32_t entry_size = 0;
  uint8_t hash_type = 0;
  uint64_t flash_base = 0;
  uint8_t byte_sum = 0;  // of all 28 bytes; 0 in a sound header
};

struct TableEntry {
  uint64_t at = 0;  // in the image
  Guid type{};
  Guid id{};
  uint64_t offset = 0;
  uint64_t size = 0;
  uint32_t attributes = 0;
  Digest digest{};
};

enum class RegionVerdict { Matches, Differs, Unverified, OutsideImage };

struct CheckedEntry {
  TableEntry entry;
  RegionVerdict verdict = RegionVerdict::OutsideImage;
  Digest contents{};  // the region's digest, when it lies in the image
};

struct CheckedTable {
  uint64_t at = 0;
  TableHeader header;
  std::vector<CheckedEntry> entries;  // those that lie wholly inside the table and the image
  std::vector<std::string> problems;  // what makes the image unsound, in order
  // Those of the problems that claim bytes the image does not hold (the table running past its
  // end, a region outside it): code that reads the table as it stands in memory would read there.
  std::vector<std::string> beyond_image;
};

// The first offset at which the image holds the signature.
std::optional<uint64_t> FindTable(const std::vector<uint8_t>& image);

// The table at `at`, its regions read from the image as if its first byte appeared in memory
// at `base` (none: at the table's flash base). Nullopt when no header fits there or it lacks
// the signature.
std::optional<CheckedTable> CheckTable(const std::vector<uint8_t>& image, uint64_t at, std::optional<uint64_t> base);

// The table and its verdicts as firmware engineers read them.
std::string DescribeTable(const CheckedTable& table);

std::string DigestText(const Digest& digest);

}  // namespace flashmap
