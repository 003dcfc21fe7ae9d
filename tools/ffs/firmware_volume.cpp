#include "tools/ffs/firmware_volume.h"

#include <algorithm>

namespace firmware_files {

namespace {

// EFI_FIRMWARE_FILE_SYSTEM2_GUID, 8C8CE578-8A3D-4F1C-9935-896185C32DD3, as stored.
constexpr Guid kFileSystem2 = {0x78, 0xE5, 0x8C, 0x8C, 0x3D, 0x8A, 0x1C, 0x4F,
                               0x99, 0x35, 0x89, 0x61, 0x85, 0xC3, 0x2D, 0xD3};
constexpr uint32_t kSignature = 0x4856465F;  // "_FVH"
constexpr uint8_t kRevision = 2;             // EFI_FVH_REVISION
constexpr size_t kFixedHeaderSize = 0x38;    // up to the block map
constexpr size_t kBlockMapEntrySize = 8;
constexpr size_t kFileAlignment = 8;
constexpr uint8_t kErased = 0xFF;

// EFI_FVB_ATTRIBUTES_2: readable, memory-mapped, erased bits read 1, the volume itself aligned
// to 8 bytes as its files are.
constexpr uint32_t kReadEnabledCap = 0x00000002;
constexpr uint32_t kReadStatus = 0x00000004;
constexpr uint32_t kMemoryMapped = 0x00000400;
constexpr uint32_t kErasePolarity = 0x00000800;
constexpr uint32_t kAlignment8 = 0x00030000;
constexpr uint32_t kAttributes = kReadEnabledCap | kReadStatus | kMemoryMapped | kErasePolarity | kAlignment8;

void Put(Bytes& out, size_t at, uint64_t value, size_t size) {
  for (size_t i = 0; i < size; ++i) out[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

size_t AlignUp(size_t value, size_t alignment) { return (value + alignment - 1) / alignment * alignment; }

}  // namespace

Bytes VolumeBytes(const std::vector<Bytes>& files, uint32_t block_size) {
  if (block_size == 0 || block_size % kFileAlignment != 0)
    throw FormatError("a block size of " + std::to_string(block_size) + " bytes does not keep files aligned");
  // One block map entry and the zero entry that ends the map.
  const size_t header_size = kFixedHeaderSize + 2 * kBlockMapEntrySize;
  Bytes contents;
  for (const Bytes& file : files) {
    contents.resize(AlignUp(header_size + contents.size(), kFileAlignment) - header_size, kErased);
    contents.insert(contents.end(), file.begin(), file.end());
  }
  const size_t volume_size = AlignUp(header_size + contents.size(), block_size);
  if (volume_size / block_size > UINT32_MAX) throw FormatError("the volume has too many blocks");

  Bytes out(volume_size, kErased);
  std::fill(out.begin(), out.begin() + header_size, 0);
  std::copy(kFileSystem2.begin(), kFileSystem2.end(), out.begin() + 16);
  Put(out, 0x20, volume_size, 8);
  Put(out, 0x28, kSignature, 4);
  Put(out, 0x2C, kAttributes, 4);
  Put(out, 0x30, header_size, 2);
  out[0x37] = kRevision;
  Put(out, 0x38, volume_size / block_size, 4);
  Put(out, 0x3C, block_size, 4);
  // The 16-bit words of the header sum to zero.
  uint16_t sum = 0;
  for (size_t at = 0; at < header_size; at += 2) sum = static_cast<uint16_t>(sum + (out[at] | out[at + 1] << 8));
  Put(out, 0x32, static_cast<uint16_t>(0x10000 - sum), 2);
  std::copy(contents.begin(), contents.end(), out.begin() + header_size);
  return out;
}

}  // namespace firmware_files
