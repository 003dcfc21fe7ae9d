// Numbers in the 0x-prefixed upper-case hex that firmware engineers read and write.
#pragma once

#include <cstdint>
#include <string>

namespace sim {

// 0x1F; with `digits`, zero-padded to at least that many digits (0x001F).
std::string HexNumber(uint64_t value, int digits = 1);

}  // namespace sim
