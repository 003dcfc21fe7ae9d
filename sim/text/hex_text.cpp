/*
 * Formats a number in a 24-byte buffer, room for 0x and 21 digits.
 */
#include "sim/text/hex_text.h"

#include <cstdio>

namespace sim {

std::string HexNumber(uint64_t value, int digits) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%0*llX", digits, static_cast<unsigned long long>(value));
  return text;
}

}  // namespace sim
