/*
 * Packs the controller's flash region registers into a byte table, with an end marker behind the
 * last record. SpiRegionTableBuild walks the registers, and AppendRecord writes one record and
 * returns where the next goes, so skipped regions leave no gap. SpiBar and the two ExtraRegion
 * values must be set before the build.
 */
#include "flash/spi_region_table.h"

#include "flash/spi_controller.h"
#include "flash/spi_registers.h"
#include "lib/hardware_access.h"
#include "lib/unaligned.h"
#include "platform/status.h"

namespace pcm {

DRIVER_STATE constinit UINT8 SpiRegionTable[kSpiRegionTableBytes] = {};

namespace {

// The region that stands for descriptor region 8.
constexpr UINT32 kExtraRegion = 5;
// This table reads 13-bit base and limit fields.
constexpr UINT32 kRegionFieldMask = 0x1FFF;

UINT8* AppendRecord(UINT8* record, UINT32 region, UINT32 base, UINT32 size, bool read_write) {
  record[0] = static_cast<UINT8>(region);
  StoreU32(record + 1, base);
  StoreU32(record + 5, size);
  record[9] = read_write ? 1 : 0;
  return record + kSpiRegionRecordBytes;
}

}  // namespace

EFI_STATUS SpiRegionTableBuild(UINT8* table) {
  UINT16 access = MmRead16(SpiBar + spi::kRegionAccess);
  UINT8* record = table;
  for (UINT32 n = 0; n < spi::kFlashRegionCount; ++n) {
    UINT32 value = MmRead32(SpiBar + spi::kFlashRegion0 + 4 * UINTN{n});
    if (n == kExtraRegion) {
      record =
          AppendRecord(record, n, static_cast<UINT32>(ExtraRegionBase), static_cast<UINT32>(ExtraRegionLimit), true);
      continue;
    }
    UINT32 base = value & kRegionFieldMask;
    UINT32 limit = value >> 16 & kRegionFieldMask;
    if (base > limit) continue;  // not in use
    bool read_write = (access >> n & 1) != 0 && (access >> (n + 8) & 1) != 0;
    // The limit is inclusive, hence the + 1: base 0x500 and limit 0xFFF give address 0x500000 and
    // size 0xB00000.
    record = AppendRecord(record, n, base * spi::kRegionUnit, (limit - base + 1) * spi::kRegionUnit, read_write);
  }
  *record = kSpiRegionTableEnd;
  return EFI_SUCCESS;
}

}  // namespace pcm
