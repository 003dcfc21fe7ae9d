/*
 * Bus handlers that append each write to a log and read back its last value, all ones while it is
 * empty.
 */
#include "sim/hardware/post_code_port.h"

namespace sim {

PostCodePort::PostCodePort(HardwareBus& bus) {
  bus.ClaimPorts(kPort, 1,
                 {[this](uint64_t, unsigned) { return writes_.empty() ? ~0ULL : writes_.back().value; },
                  [this](uint64_t, unsigned width, uint64_t value) {
                    writes_.push_back({width, value});
                  }});
}

}  // namespace sim
