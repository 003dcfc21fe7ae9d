#include "tools/flashmap/table.h"

#include <cstdio>
#include <cstring>
#include <sstream>

namespace flashmap {

namespace {

// Builds the value lowest byte first, so the result is the same on any host and `at` needs no
// alignment: bytes 78 56 34 12 read as uint32_t give 0x12345678. The caller must ensure that
// sizeof(T) bytes exist at `at`.
template <class T>
T Get(const std::vector<uint8_t>& image, uint64_t at) {
  uint64_t value = 0;
  for (size_t i = 0; i < sizeof(T); ++i) value |= uint64_t{image[at + i]} << (8 * i);
  return static_cast<T>(value);
}

Guid GetGuid(const std::vector<uint8_t>& image, uint64_t at) {
  Guid guid{};
  std::memcpy(guid.data(), image.data() + at, guid.size());
  return guid;
}

std::string Hex(uint64_t value) {
  // The longest result is "0x", 16 digits and the terminator, 19 characters in all.
  char text[20];
  std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
  return text;
}

TableHeader ReadHeader(const std::vector<uint8_t>& image, uint64_t at) {
  TableHeader header;
  header.signature = Get<uint32_t>(image, at);
  header.map_length = Get<uint32_t>(image, at + 0x04);
  header.entry_offset = Get<uint32_t>(image, at + 0x08);
  header.entry_size = Get<uint32_t>(image, at + 0x0C);
  header.hash_type = image[at + 0x10];
  header.flash_base = Get<uint64_t>(image, at + 0x14);
  // The sum is kept modulo 256, so 0xF0 + 0x20 leaves 0x10. It also takes in bytes 0x11 to 0x13,
  // which no field above holds.
  for (uint64_t i = 0; i < kHeaderBytes; ++i) header.byte_sum = static_cast<uint8_t>(header.byte_sum + image[at + i]);
  return header;
}

TableEntry ReadEntry(const std::vector<uint8_t>& image, uint64_t at) {
  TableEntry entry;
  entry.at = at;
  entry.type = GetGuid(image, at);
  entry.id = GetGuid(image, at + 0x10);
  entry.offset = Get<uint64_t>(image, at + 0x20);
  entry.size = Get<uint64_t>(image, at + 0x28);
  entry.attributes = Get<uint32_t>(image, at + 0x30);
  std::memcpy(entry.digest.data(), image.data() + at + 0x34, entry.digest.size());
  return entry;
}

// A problem that claims bytes beyond the image.
void Beyond(CheckedTable& table, std::string problem) {
  table.beyond_image.push_back(problem);
  table.problems.push_back(std::move(problem));
}

// Falls back to the GUID's text for a type without a known name. Problems and the report both use
// this label, so they can be matched up.
std::string EntryName(size_t number, const TableEntry& entry) {
  const std::string name = RegionTypeName(entry.type);
  return "entry " + std::to_string(number) + " (" + (name.empty() ? GuidText(entry.type) : name) + ")";
}

// The region's place in the image, judged and (when it must be) hashed.
CheckedEntry CheckEntry(const std::vector<uint8_t>& image, uint64_t base, const TableHeader& header,
                        const TableEntry& entry, size_t number, CheckedTable& table) {
  std::vector<std::string>& problems = table.problems;
  CheckedEntry checked{entry};
  uint64_t address = 0;
  uint64_t end = 0;
  if (__builtin_add_overflow(header.flash_base, entry.offset, &address) ||
      __builtin_add_overflow(address, entry.size, &end)) {
    Beyond(table, EntryName(number, entry) + ": its region runs past the top of the address space");
    return checked;
  }
  if (address < base || end - base > image.size()) {
    Beyond(table, EntryName(number, entry) + ": its region " + Hex(address) + " to " + Hex(end) +
                      " lies outside the image (" + Hex(base) + " to " + Hex(base + image.size()) + ")");
    return checked;
  }
  checked.contents = Sha256(image.data() + (address - base), entry.size);
  if (entry.attributes & kUnverified) {
    checked.verdict = RegionVerdict::Unverified;
  } else if (checked.contents == entry.digest) {
    checked.verdict = RegionVerdict::Matches;
  } else {
    checked.verdict = RegionVerdict::Differs;
    if (header.hash_type == kHashSha256)
      problems.push_back(EntryName(number, entry) + ": digest differs: the table has " + DigestText(entry.digest) +
                         ", the contents hash to " + DigestText(checked.contents));
  }
  return checked;
}

const char* VerdictText(RegionVerdict verdict) {
  switch (verdict) {
    case RegionVerdict::Matches: return "digest matches";
    case RegionVerdict::Differs: return "DIGEST DIFFERS";
    case RegionVerdict::Unverified: return "not verified (attribute bit 0)";
    case RegionVerdict::OutsideImage: return "OUTSIDE THE IMAGE";
  }
  return "";
}

}  // namespace

std::optional<uint64_t> FindTable(const std::vector<uint8_t>& image) {
  // Tries every byte offset, aligned or not. Adding 4 on the left, instead of subtracting it from
  // the size, keeps images shorter than 4 bytes from wrapping.
  for (uint64_t at = 0; at + 4 <= image.size(); ++at)
    if (Get<uint32_t>(image, at) == kSignature) return at;
  return std::nullopt;
}

std::optional<CheckedTable> CheckTable(const std::vector<uint8_t>& image, uint64_t at, std::optional<uint64_t> base) {
  if (at > image.size() || image.size() - at < kHeaderBytes) return std::nullopt;
  CheckedTable table;
  table.at = at;
  table.header = ReadHeader(image, at);
  const TableHeader& header = table.header;
  if (header.signature != kSignature) return std::nullopt;
  std::vector<std::string>& problems = table.problems;

  if (header.byte_sum != 0) problems.push_back("header bytes sum to " + Hex(header.byte_sum) + ", not 0");
  if (header.hash_type != kHashSha256)
    problems.push_back("hash type " + std::to_string(header.hash_type) + " is not supported (0 is SHA-256)");
  // Entries are read only from a table that lies within the image, at a stride that holds them.
  if (header.map_length > image.size() - at) {
    Beyond(table, "map length " + Hex(header.map_length) + " runs past the end of the image");
    return table;
  }
  if (header.entry_size < kEntryBytes) {
    problems.push_back("entry size " + Hex(header.entry_size) + " is smaller than an entry (" + Hex(kEntryBytes) + ")");
    return table;
  }
  if (header.entry_offset > header.map_length || header.map_length - header.entry_offset < kEntryBytes)
    problems.push_back("entries from " + Hex(header.entry_offset) + " to the map length " + Hex(header.map_length) +
                       " leave no room for an entry");
  for (uint64_t offset = header.entry_offset; offset + kEntryBytes <= header.map_length; offset += header.entry_size) {
    const TableEntry entry = ReadEntry(image, at + offset);
    table.entries.push_back(
        CheckEntry(image, base.value_or(header.flash_base), header, entry, table.entries.size() + 1, table));
  }
  return table;
}

std::string DigestText(const Digest& digest) {
  std::string text;
  // Two hex digits and the terminator.
  char pair[3];
  for (uint8_t byte : digest) {
    std::snprintf(pair, sizeof pair, "%02x", byte);
    text += pair;
  }
  return text;
}

std::string DescribeTable(const CheckedTable& table) {
  const TableHeader& header = table.header;
  std::ostringstream out;
  // The hash type is widened to unsigned because a stream would print a uint8_t as a character.
  out << "flash device map at image offset " << Hex(table.at) << "\n"
      << "  map length    " << Hex(header.map_length) << "\n"
      << "  entries       " << table.entries.size() << " from offset " << Hex(header.entry_offset) << ", every "
      << Hex(header.entry_size) << " bytes\n"
      << "  hash type     " << unsigned{header.hash_type}
      << (header.hash_type == kHashSha256 ? " (SHA-256)" : " (not supported)") << "\n"
      << "  flash base    " << Hex(header.flash_base) << "\n"
      << "  header sum    " << (header.byte_sum == 0 ? "0 (sound)" : Hex(header.byte_sum) + " (NOT 0)") << "\n";
  size_t number = 0;
  for (const CheckedEntry& checked : table.entries) {
    const TableEntry& entry = checked.entry;
    out << EntryName(++number, entry) << "\n"
        << "  type          " << GuidText(entry.type) << "\n";
    if (IsBoardRegion(entry.type)) {
      // A board region's id holds 16-bit words, low byte first: for i = 1, id[2] = 0x34 and id[3]
      // = 0x12 give 0x1234.
      const auto word = [&](size_t i) { return static_cast<unsigned>(entry.id[2 * i] | entry.id[2 * i + 1] << 8); };
      out << "  board region  sku " << word(0) << ", key " << Hex(word(1)) << ", flags " << Hex(word(2))
          << ((word(2) & kBoardRegionExcluded) != 0 ? " (excluded from SKU lookups)" : "") << "\n";
    } else {
      out << "  id            " << GuidText(entry.id) << "\n";
    }
    out << "  region        " << Hex(entry.offset) << " + " << Hex(entry.size) << " = "
        << Hex(header.flash_base + entry.offset) << " to " << Hex(header.flash_base + entry.offset + entry.size) << "\n"
        << "  attributes    " << Hex(entry.attributes) << "\n"
        << "  digest        " << DigestText(entry.digest) << ": " << VerdictText(checked.verdict) << "\n";
  }
  if (!table.problems.empty()) out << "problems\n";
  for (const std::string& problem : table.problems) out << "  " << problem << "\n";
  return out.str();
}

}  // namespace flashmap
