// A flash image described in a few lines: its size, where it appears in memory, where the
// flash device map goes, and its regions (type, identifier, place, size, contents, attributes).
// Layout files are TOML (docs/flashmap.md); code can fill a Layout directly.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/flashmap/guid.h"

namespace flashmap {

// What makes a layout unusable; the message names the file, line and column where there is one.
class LayoutError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr uint32_t kHeaderBytes = 0x1C;
inline constexpr uint32_t kEntryBytes = 0x54;
inline constexpr uint8_t kHashSha256 = 0;
// Attribute bit 0: the driver hands the region out without checking its digest.
inline constexpr uint32_t kUnverified = 1U << 0;
// Flags word of a board region's identifier: bit 15 keeps it out of SKU lookups.
inline constexpr uint16_t kBoardRegionExcluded = 1U << 15;
// The firmware volume header a layout can put at a region's start, block map included.
inline constexpr uint16_t kVolumeHeaderBytes = 0x48;

struct Region {
  Guid type{};
  Guid id{};
  uint64_t offset = 0;  // from the table's flash base
  uint64_t size = 0;
  uint32_t attributes = 0;
  std::optional<uint8_t> fill;    // every byte of the region, before the rest is placed
  bool volume = false;            // a firmware volume header at the region's start
  std::vector<uint8_t> contents;  // after the volume header, if any
  std::string place;              // "layout.toml:12:1" for one read from a layout, for messages
};

struct Layout {
  uint64_t size = 0;      // bytes of the image
  uint64_t base = 0;      // where the image's first byte appears in memory
  uint8_t erased = 0xFF;  // what no region fills
  uint64_t map_offset = 0;
  std::optional<uint64_t> flash_base;  // the table's flash base; none: `base`
  uint8_t hash_type = kHashSha256;
  uint32_t entry_offset = kHeaderBytes;
  uint32_t entry_size = kEntryBytes;
  std::vector<Region> regions;
  std::string source;  // the layout file's name, for messages; empty for a layout made in code

  uint64_t FlashBase() const { return flash_base.value_or(base); }
};

// Board region identifiers: SKU, key and flags as little-endian 16-bit words.
Guid BoardRegionId(uint16_t sku, uint16_t key, uint16_t flags);

// Content files are found relative to the layout file.
Layout LoadLayout(const std::filesystem::path& file);
Layout ParseLayout(const std::string& text, const std::string& source_name, const std::filesystem::path& directory);

}  // namespace flashmap
