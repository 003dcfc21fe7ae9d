// [flash]: the flash hardware and the PI services around it.
#pragma once

#include <cstdint>
#include <optional>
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

extern const BoardSection kFlashSection;

}  // namespace sim
