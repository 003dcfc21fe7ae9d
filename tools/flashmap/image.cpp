#include "tools/flashmap/image.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace flashmap {

namespace {

constexpr const char* kFileSystem2Guid = "8C8CE578-8A3D-4F1C-9935-896185C32DD3";
constexpr uint32_t kVolumeSignature = 0x4856465F;  // "_FVH"
// Memory-mapped, readable, erased bytes read as ones.
constexpr uint32_t kVolumeAttributes = 0x00000A06;
constexpr uint8_t kVolumeRevision = 2;
constexpr uint32_t kVolumeBlockBytes = 0x1000;

// Writes the value little-endian whatever the host's byte order: kVolumeSignature 0x4856465F
// becomes 5F 46 56 48. Widening to 64 bits first keeps the shifts defined for narrow types. The
// bytes must lie inside the image, as the indexing does not check.
template <class T>
void Put(std::vector<uint8_t>& image, uint64_t at, T value) {
  for (size_t i = 0; i < sizeof value; ++i)
    image[at + i] = static_cast<uint8_t>(static_cast<uint64_t>(value) >> (8 * i));
}

void PutBytes(std::vector<uint8_t>& image, uint64_t at, const uint8_t* bytes, size_t size) {
  // An empty vector's data() may be null, which memcpy does not allow even for zero bytes.
  if (size != 0) std::memcpy(image.data() + at, bytes, size);
}

std::string Hex(uint64_t value) {
  char text[20];
  std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
  return text;
}

// A mistake of the layout as a whole, named by its file when it has one.
[[noreturn]] void Fail(const Layout& layout, const std::string& message) {
  throw LayoutError((layout.source.empty() ? "" : layout.source + ": ") + message);
}

// The same about a region of the layout, at its place in the layout file when it has one.
[[noreturn]] void Fail(const Layout& layout, size_t number, const std::string& message) {
  const std::string& place = layout.regions[number - 1].place;
  throw LayoutError((place.empty() ? "" : place + ": ") + "region " + std::to_string(number) + ": " + message);
}

// A firmware volume header with one run of 4 KiB blocks (one block for an odd size) and the
// block map's terminating entry, its 16-bit words summing to 0.
void PutVolumeHeader(std::vector<uint8_t>& image, uint64_t at, uint64_t size) {
  // Zeroing first keeps the checksum word out of its own sum and leaves bytes 0x40 to 0x47 as the
  // block map's terminating entry.
  std::memset(image.data() + at, 0, kVolumeHeaderBytes);
  const Guid file_system = *ParseGuid(kFileSystem2Guid);
  PutBytes(image, at + 0x10, file_system.data(), file_system.size());
  Put<uint64_t>(image, at + 0x20, size);
  Put<uint32_t>(image, at + 0x28, kVolumeSignature);
  Put<uint32_t>(image, at + 0x2C, kVolumeAttributes);
  Put<uint16_t>(image, at + 0x30, kVolumeHeaderBytes);
  image[at + 0x37] = kVolumeRevision;
  // A size of 0x4000 gives 4 blocks of 0x1000; a size of 0x48 gives one block of 0x48.
  const bool whole_blocks = size % kVolumeBlockBytes == 0;
  Put<uint32_t>(image, at + 0x38, static_cast<uint32_t>(whole_blocks ? size / kVolumeBlockBytes : 1));
  Put<uint32_t>(image, at + 0x3C, static_cast<uint32_t>(whole_blocks ? kVolumeBlockBytes : size));
  uint16_t sum = 0;
  for (uint64_t i = 0; i < kVolumeHeaderBytes; i += 2)
    sum = static_cast<uint16_t>(sum + (image[at + i] | image[at + i + 1] << 8));
  // A sum of 0 gives 0x10000, which the cast cuts to 0.
  Put<uint16_t>(image, at + 0x32, static_cast<uint16_t>(0x10000 - sum));
}

// A half-open range of image offsets: spans that only touch, such as 0 to 0x10 and 0x10 to 0x20,
// do not overlap.
struct Span {
  uint64_t first;
  uint64_t end;
  bool Overlaps(const Span& other) const { return first < other.end && other.first < end; }
};

// Where a region's bytes lie in the image.
Span RegionSpan(const Layout& layout, const Region& region, size_t number) {
  const uint64_t flash_base = layout.FlashBase();
  uint64_t address = 0;
  uint64_t end = 0;
  if (__builtin_add_overflow(flash_base, region.offset, &address) || __builtin_add_overflow(address, region.size, &end))
    Fail(layout, number,
         "offset " + Hex(region.offset) + " and size " + Hex(region.size) + " run past the address space");
  if (address < layout.base || end - layout.base > layout.size)
    Fail(layout, number,
         Hex(address) + " to " + Hex(end) + " lies outside the image (" + Hex(layout.base) + " to " +
             Hex(layout.base + layout.size) + ")");
  return {address - layout.base, end - layout.base};
}

}  // namespace

Digest Sha256(const uint8_t* bytes, size_t size) {
  Digest digest{};
  unsigned int length = 0;
  if (EVP_Digest(bytes, size, digest.data(), &length, EVP_sha256(), nullptr) != 1 || length != digest.size())
    throw std::runtime_error("SHA-256 failed in libcrypto");
  return digest;
}

void SealHeader(std::vector<uint8_t>& image, uint64_t at) {
  // The old sum byte must not count towards the new one. If the other bytes sum to 0x3C, the byte
  // becomes 0xC4.
  image[at + kHeaderSumByte] = 0;
  uint8_t sum = 0;
  for (uint64_t i = 0; i < kHeaderBytes; ++i) sum = static_cast<uint8_t>(sum + image[at + i]);
  image[at + kHeaderSumByte] = static_cast<uint8_t>(0x100 - sum);
}

std::vector<uint8_t> BuildImage(const Layout& layout) {
  if (layout.size == 0) Fail(layout, "size: the image is empty");
  if (layout.entry_offset < kHeaderBytes)
    Fail(layout, "map: entry_offset " + Hex(layout.entry_offset) + " lies inside the header");
  if (layout.entry_size < kEntryBytes)
    Fail(layout,
         "map: entry_size " + Hex(layout.entry_size) + " cannot hold an entry (" + Hex(kEntryBytes) + " bytes)");
  const uint64_t map_length = layout.entry_offset + uint64_t{layout.entry_size} * layout.regions.size();
  if (map_length > UINT32_MAX)
    Fail(layout, "map: " + std::to_string(layout.regions.size()) + " entries do not fit a 32-bit map length");
  const Span table{layout.map_offset, layout.map_offset + map_length};
  if (layout.map_offset > layout.size || map_length > layout.size - layout.map_offset)
    Fail(layout,
         "map: the table's " + Hex(map_length) + " bytes at " + Hex(layout.map_offset) + " do not fit the image");

  std::vector<uint8_t> image(layout.size, layout.erased);
  std::vector<size_t> filled;  // the regions whose bytes are placed, by index
  std::vector<Span> spans;
  for (size_t i = 0; i < layout.regions.size(); ++i) {
    const Region& region = layout.regions[i];
    const Span span = RegionSpan(layout, region, i + 1);
    spans.push_back(span);
    if ((region.attributes & kUnverified) == 0 && span.Overlaps(table))
      Fail(layout, i + 1, "its digest would cover the table that holds it");
    if (span.Overlaps(table) && (region.fill || region.volume || !region.contents.empty()))
      Fail(layout, i + 1, "its contents would overwrite the table");
    if (!region.fill && !region.volume && region.contents.empty()) continue;
    for (size_t j : filled)
      if (spans[j].Overlaps(span)) {
        const auto address = [&](uint64_t at) { return Hex(layout.base + at); };
        Fail(layout, i + 1,
             "its contents (" + address(span.first) + " to " + address(span.end) + ") overlap those of region " +
                 std::to_string(j + 1) + " (" + address(spans[j].first) + " to " + address(spans[j].end) + ") from " +
                 address(std::max(span.first, spans[j].first)) + " to " + address(std::min(span.end, spans[j].end)));
      }
    filled.push_back(i);
    if (region.fill) std::memset(image.data() + span.first, *region.fill, region.size);
    uint64_t at = span.first;
    if (region.volume) {
      PutVolumeHeader(image, at, region.size);
      at += kVolumeHeaderBytes;
    }
    PutBytes(image, at, region.contents.data(), region.contents.size());
  }

  const uint64_t map = layout.map_offset;
  Put<uint32_t>(image, map + 0x00, kSignature);
  Put<uint32_t>(image, map + 0x04, static_cast<uint32_t>(map_length));
  Put<uint32_t>(image, map + 0x08, layout.entry_offset);
  Put<uint32_t>(image, map + 0x0C, layout.entry_size);
  image[map + 0x10] = layout.hash_type;
  image[map + 0x11] = image[map + 0x12] = image[map + 0x13] = 0;
  Put<uint64_t>(image, map + 0x14, layout.FlashBase());
  std::memset(image.data() + map + kHeaderBytes, 0, map_length - kHeaderBytes);
  for (size_t i = 0; i < layout.regions.size(); ++i) {
    const Region& region = layout.regions[i];
    const uint64_t entry = map + layout.entry_offset + uint64_t{layout.entry_size} * i;
    const Digest digest = Sha256(image.data() + spans[i].first, region.size);
    PutBytes(image, entry + 0x00, region.type.data(), region.type.size());
    PutBytes(image, entry + 0x10, region.id.data(), region.id.size());
    Put<uint64_t>(image, entry + 0x20, region.offset);
    Put<uint64_t>(image, entry + 0x28, region.size);
    Put<uint32_t>(image, entry + 0x30, region.attributes);
    PutBytes(image, entry + 0x34, digest.data(), digest.size());
  }
  SealHeader(image, map);
  return image;
}

}  // namespace flashmap
