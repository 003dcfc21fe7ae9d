// Compiled into each host build of the driver, as linked_driver.cpp is: it reads the variables
// of the driver it is linked with.
#include "sim/core/driver_findings.h"

#include "flash/flash_device.h"
#include "flash/flash_regions.h"
#include "flash/smbus_base.h"
#include "flash/spi_controller.h"
#include "flash/spi_region_table.h"

namespace sim {

namespace {

static_assert(DriverFindings::kMostSpiRegions == pcm::kSpiRegionTableBytes / pcm::kSpiRegionRecordBytes);

uint32_t Word(const UINT8* bytes) { return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | uint32_t{bytes[3]} << 24; }

}  // namespace

DriverFindings ReadDriverFindings() {
  DriverFindings findings;
  if (const pcm::FlashDevice* device = pcm::CurrentFlashDevice) {
    findings.has_flash_device = true;
    findings.flash_device = {device->InterfaceType, device->DeviceId, device->SizeCode, device->BlockSizeUnits,
                             device->BlockCount};
  }
  // Without a controller the table was never built.
  const UINT8* end = pcm::SpiRegionTable + pcm::kSpiRegionTableBytes;
  for (const UINT8* record = pcm::SpiRegionTable;
       pcm::SpiBar != 0 && record + pcm::kSpiRegionRecordBytes <= end && *record != pcm::kSpiRegionTableEnd;
       record += pcm::kSpiRegionRecordBytes)
    findings.spi_regions[findings.spi_region_count++] = {record[0], Word(record + 1), Word(record + 5), record[9] == 1};
  findings.data_region = reinterpret_cast<uintptr_t>(pcm::DataRegionAddress);
  findings.data_region_size = pcm::DataRegionSize;
  findings.board_volume_data = reinterpret_cast<uintptr_t>(pcm::BoardVolumeData);
  findings.smbus_io_base = pcm::SmbusIoBase;
  return findings;
}

}  // namespace sim
