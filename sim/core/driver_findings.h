// What the driver keeps in its own variables and publishes to other modules only by address: the
// flash support's device record, its SPI region table, the regions its start-up lookups found
// and the SMBus base it recorded. Read once the entry point has returned, as copies, so that a
// report never reaches into the driver's state.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace sim {

struct DriverFindings {
  struct FlashDevice {
    uint32_t interface_type;
    uint32_t device_id;
    uint8_t size_code;
    uint16_t block_size_units;  // 256-byte units
    uint16_t block_count;
  };
  struct SpiRegion {
    uint8_t region;
    uint32_t base;
    uint32_t size;
    bool read_write;  // the BIOS may both read and write it
  };
  // As many records as the driver's region table holds.
  static constexpr size_t kMostSpiRegions = 7;

  // The flash device record in use: the part found, or the last one tried; none before the
  // first candidate was.
  bool has_flash_device = false;
  FlashDevice flash_device{};
  // The region table's records in order; none without a controller, which leaves it unbuilt.
  SpiRegion spi_regions[kMostSpiRegions]{};
  size_t spi_region_count = 0;
  // The data region and its size, and the first byte of the board volume's data: 0 where a
  // lookup failed.
  uint64_t data_region = 0;
  uint64_t data_region_size = 0;
  uint64_t board_volume_data = 0;
  uint16_t smbus_io_base = 0;  // 0: none recorded
};

// Defined beside LinkedDriver(), in each driver build linked into the program, since it reads
// that build's variables. Kept free of the standard library, which the driver's flags leave out.
DriverFindings ReadDriverFindings();

}  // namespace sim
