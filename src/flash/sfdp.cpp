#include "flash/sfdp.h"

#include "flash/spi_controller.h"
#include "lib/unaligned.h"
#include "platform/status.h"

namespace pcm {

namespace {

constexpr UINT32 kSfdpSignature = 0x50444653;  // "SFDP"
// The SFDP header (8 bytes) and the first parameter header.
constexpr UINT32 kHeadersBytes = 16;
constexpr UINTN kBasicTableWords = 11;
constexpr UINTN kBasicTablePointer = 12;
constexpr UINT32 kBasicTableWordsRead = 9;
constexpr UINT32 kBasicTableWordsUsed = 2;
constexpr UINT8 kComponent = 0;

// Basic flash parameter table, first word.
constexpr UINT32 kEraseSizesMask = 0x3;
constexpr UINT32 kUniform4KiBErase = 0x1;
constexpr UINT32 kWriteGranularity64 = 1U << 2;
constexpr UINT32 kVolatileStatusProtection = 1U << 3;
constexpr UINT8 kNoEraseOpcode = 0xFF;
constexpr UINT32 kEraseBlockBytes = 4096;

// Second word: the density in bits, as bits - 1 or, with bit 31 set, as a power of two.
constexpr UINT32 kDensityIsPowerOfTwo = 1U << 31;
constexpr UINT32 kBitsPerByte = 3;  // as a power of two
constexpr UINT32 kLargestPowerOfTwoBytes = 31;

// The density in bytes, or 0 for one below a byte, in either form, or a power of two the 32-bit
// device size cannot hold.
UINT32 DensityBytes(UINT32 density) {
  if ((density & kDensityIsPowerOfTwo) == 0) return (density + 1) / 8;
  UINT32 exponent = density & ~kDensityIsPowerOfTwo;
  if (exponent < kBitsPerByte || exponent - kBitsPerByte > kLargestPowerOfTwoBytes) return 0;
  return 1U << (exponent - kBitsPerByte);
}

}  // namespace

EFI_STATUS SfdpDiscover(SpiFlashParams* params) {
  UINT8 headers[kHeadersBytes];
  EFI_STATUS status = SpiAccess->ReadSfdp(SpiAccess, kComponent, 0, kHeadersBytes, headers);
  if (EFI_ERROR(status)) return status;
  UINT32 words = headers[kBasicTableWords];
  if (LoadU32(headers) != kSfdpSignature || words < kBasicTableWordsUsed) return EFI_UNSUPPORTED;

  UINT8 table[4 * kBasicTableWordsRead];
  if (words > kBasicTableWordsRead) words = kBasicTableWordsRead;
  status = SpiAccess->ReadSfdp(SpiAccess, kComponent, LoadU24(headers + kBasicTablePointer), 4 * words, table);
  if (EFI_ERROR(status)) return status;

  params->Flags &= ~(kSpiFlag0 | kSpiFlag1);
  UINT32 first = LoadU32(table);
  UINT8 erase_opcode = static_cast<UINT8>(first >> 8);
  if ((first & kEraseSizesMask) != kUniform4KiBErase || erase_opcode == kNoEraseOpcode) return EFI_UNSUPPORTED;
  params->EraseBlockSize = kEraseBlockBytes;
  params->OpaqueBytes[1] = erase_opcode;
  params->Flags = (params->Flags & ~(kSpiFlagWriteGranularity64 | kSpiFlagNonVolatileStatus)) |
                  ((first & kWriteGranularity64) != 0 ? kSpiFlagWriteGranularity64 : 0) |
                  ((first & kVolatileStatusProtection) == 0 ? kSpiFlagNonVolatileStatus : 0);

  // Too large a part is not taken for a smaller one, nor a part of no bytes for any part.
  UINT32 device_size = DensityBytes(LoadU32(table + 4));
  if (device_size == 0) return EFI_UNSUPPORTED;
  params->DeviceSize = device_size;
  return EFI_SUCCESS;
}

}  // namespace pcm
