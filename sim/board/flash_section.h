// [flash]: the flash hardware and the PI services around it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/hardware/parallel_flash_part.h"
#include "sim/hardware/spi_controller.h"
#include "sim/pi/flash_candidates.h"
#include "sim/pi/platform_services.h"

namespace sim {

struct BoardSection;

// The board's flash: the SPI controller at 0/31/5 with its parts and descriptor (none: nothing
// answers there), parallel parts on the memory bus, the candidate parts the platform build
// describes in its configuration values, the flash image in memory with its flash device map,
// the SKU module, the hash protocol and the SMBus controller at 0/31/4.
struct FlashDescription {
  std::optional<SpiControllerConfig> controller;
  bool spi_access = true;  // the SPI access module serves the controller's parts
  std::vector<ParallelFlashConfig> parallel_parts;
  std::vector<FlashPartCandidate> candidates;
  uint32_t selected_token = 0;
  std::optional<PlatformServicesConfig::Flash> image;  // none: no image, and no map
  std::optional<UINTN> active_sku;                     // none: no SKU interface
  bool hash_protocol = true;
  std::optional<uint16_t> smbus_io_base;  // none: nothing answers at 0/31/4
};

// What makes the flash device map at `map` claim bytes the placed image does not hold: its
// header outside the image, its length past the image's end, a region outside it. The driver
// reads the map and its regions where they lie, so each of these would have it read memory the
// board does not back. Empty for a map that fits, and for an address in the image that holds no
// map (the driver reads a signature there and finds none).
std::vector<std::string> MapBeyondImage(const PlatformServicesConfig::Flash& flash, uint64_t map);

extern const BoardSection kFlashSection;

}  // namespace sim
