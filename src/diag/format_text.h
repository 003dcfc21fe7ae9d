// Runs of characters the formatter reads: format text, string arguments and its own fixed
// texts, each 8-bit or 16-bit.
#pragma once

#include "lib/unaligned.h"
#include "platform/types.h"

namespace pcm {

// A character of an 8-bit text is its byte; of a 16-bit text, its little-endian unit, which
// may stand at any address.
struct Text {
  const void* chars;
  UINT8 width;  // bytes per character: 1 or 2
  UINT64 length;

  UINT16 At(UINT64 index) const {
    const UINT8* bytes = static_cast<const UINT8*>(chars);
    return width == 1 ? bytes[index] : LoadU16(bytes + 2 * index);
  }
};

// An 8-bit string literal as a text.
template <UINT64 N>
constexpr Text LiteralText(const CHAR8 (&chars)[N]) {
  return {chars, 1, N - 1};
}

// A bound that no text reaches.
inline constexpr UINT64 kUnbounded = ~0ULL;

// Characters before the terminator, reading no further than `bound` characters: 0 for a NULL
// string or a bound of 0, the bound when no terminator comes before it.
UINT64 AsciiLengthN(const CHAR8* string, UINT64 bound);
UINT64 WideLengthN(const CHAR16* string, UINT64 bound);

// The text of `width` at `chars`, measured as above.
Text MeasuredText(const void* chars, UINT8 width, UINT64 bound);

}  // namespace pcm
