// SFDP discovery over arbitrary SFDP spaces: the input is the part's SFDP space from address 0,
// and the space past it reads as ones, as erased flash does. Discovery must read no more than
// it asked for into its own buffers (the sanitizer watches), and a size it accepts must be the
// exact byte size of the density the table states, never a truncated one.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "flash/sfdp.h"
#include "flash/spi_controller.h"
#include "platform/status.h"

namespace {

const uint8_t* space = nullptr;
size_t space_bytes = 0;

EFI_STATUS EFIAPI ReadSfdp(SPI_ACCESS_PROTOCOL*, UINT8, UINT32 address, UINT32 count, UINT8* buffer) {
  for (UINT32 i = 0; i < count; ++i) buffer[i] = address + i < space_bytes ? space[address + i] : 0xFF;
  return EFI_SUCCESS;
}

SPI_ACCESS_PROTOCOL spi_access = {{}, ReadSfdp, nullptr};

uint32_t SpaceWord(size_t at) {
  uint8_t bytes[4];
  for (size_t i = 0; i < 4; ++i) bytes[i] = at + i < space_bytes ? space[at + i] : 0xFF;
  uint32_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

// The density's byte size in 64 bits, saturated where no 32-bit size could hold it; 0 for a
// power of two below a byte.
uint64_t StatedBytes(uint32_t density) {
  if ((density & 0x80000000) == 0) return (uint64_t{density} + 1) / 8;
  uint32_t exponent = density & 0x7FFFFFFF;
  if (exponent < 3) return 0;
  return exponent - 3 >= 64 ? UINT64_MAX : uint64_t{1} << (exponent - 3);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  space = data;
  space_bytes = size;
  pcm::SpiAccess = &spi_access;
  pcm::SpiFlashParams params = {};
  if (EFI_ERROR(pcm::SfdpDiscover(&params))) return 0;

  uint32_t table = SpaceWord(12) & 0xFFFFFF;
  uint32_t first = SpaceWord(table);
  uint64_t stated = StatedBytes(SpaceWord(table + 4));
  if (params.DeviceSize != stated || params.EraseBlockSize != 4096 || params.OpaqueBytes[1] == 0xFF ||
      params.OpaqueBytes[1] != static_cast<uint8_t>(first >> 8))
    __builtin_trap();
  return 0;
}
