// Numbers for the "d", "u", "x", "X" and "p" conversions: digits from the shared upper-case
// table, sign or blank prefix, thousands commas.
#pragma once

#include "diag/format_specification.h"
#include "platform/types.h"

namespace pcm {

// A NUL and the 20 decimal digits of the largest 64-bit value.
inline constexpr UINT64 kDigitBufferSize = 21;

// Stores a NUL at `buffer`, then the digits of `value` in `radix` (10 or 16) least significant
// first, at least one; returns the address of the most significant digit.
CHAR8* ValueToDigitsReversed(CHAR8 (&buffer)[kDigitBufferSize], UINT64 value, UINT32 radix);

// A number as laid out: the prefix, then the digits read downwards from the most significant,
// with a comma before every group of three when grouped.
struct NumberText {
  CHAR8 prefix;  // '+', '-', ' ' or 0 for none
  const CHAR8* most_significant;
  UINT64 digit_count;
  bool grouped;

  UINT64 CommaCount() const { return grouped && digit_count > 0 ? (digit_count - 1) / 3 : 0; }
  UINT64 Length() const { return digit_count + CommaCount() + (prefix != 0 ? 1 : 0); }
};

// Reads the number of `conversion` from its slot into `digits` and settles the precision the
// number is padded to with zeros (the width itself under zero fill).
NumberText FormatNumber(UINT16 conversion, UINT64 slot, Specification& spec, CHAR8 (&digits)[kDigitBufferSize]);

}  // namespace pcm
