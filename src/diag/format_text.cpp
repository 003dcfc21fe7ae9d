/*
 * Finds where 8-bit and 16-bit strings end, so that a Text can be built from a pointer and a
 * bound.
 */
#include "diag/format_text.h"

namespace pcm {

UINT64 AsciiLengthN(const CHAR8* string, UINT64 bound) {
  if (string == nullptr) return 0;
  UINT64 length = 0;
  while (length < bound && string[length] != '\0') ++length;
  return length;
}

UINT64 WideLengthN(const CHAR16* string, UINT64 bound) {
  if (string == nullptr) return 0;
  // Units are loaded through a byte pointer because a 16-bit string may stand at an odd address.
  const UINT8* bytes = reinterpret_cast<const UINT8*>(string);
  UINT64 length = 0;
  while (length < bound && LoadU16(bytes + 2 * length) != 0) ++length;
  return length;
}

Text MeasuredText(const void* chars, UINT8 width, UINT64 bound) {
  UINT64 length = width == 1 ? AsciiLengthN(static_cast<const CHAR8*>(chars), bound)
                             : WideLengthN(static_cast<const CHAR16*>(chars), bound);
  return {chars, width, length};
}

}  // namespace pcm
