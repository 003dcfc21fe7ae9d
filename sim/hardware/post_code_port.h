// The POST diagnostic port (0x80 on a PC, or where the platform's settings put it), where a port
// display card shows the last code written. The model keeps every write in order at the width it
// was made, and reads back the last value.
#pragma once

#include <cstdint>
#include <vector>

#include "pcm_platform_settings.h"
#include "sim/hardware/bus.h"

namespace sim {

class PostCodePort {
 public:
  static constexpr uint16_t kPort = platform_settings::kPostCodePort;

  struct Write {
    unsigned width_bytes;
    uint64_t value;
  };

  // Claims the port on the bus; a 16-bit write there reaches the model whole.
  explicit PostCodePort(HardwareBus& bus);
  PostCodePort(const PostCodePort&) = delete;
  PostCodePort& operator=(const PostCodePort&) = delete;

  const std::vector<Write>& Writes() const { return writes_; }

 private:
  std::vector<Write> writes_;
};

}  // namespace sim
