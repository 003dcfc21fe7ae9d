#include "diag/crc32.h"

namespace pcm {

namespace {

constexpr UINT32 kPolynomial = 0xEDB88320;

}  // namespace

// A bit at a time: the register a 256-entry table gives, without the table's kilobyte in the
// image. Out of line, as unrolled at every use the loop would cost more than the table.
__attribute__((noinline)) UINT32 Crc32Update8(UINT32 crc, UINT8 byte) {
  crc ^= byte;
  for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ ((crc & 1) != 0 ? kPolynomial : 0);
  return crc;
}

UINT32 Crc32Update64(UINT32 crc, UINT64 value) {
  for (int i = 0; i < 8; ++i) crc = Crc32Update8(crc, static_cast<UINT8>(value >> (8 * i)));
  return crc;
}

}  // namespace pcm
