// Numbers for the "d", "u", "x", "X" and "p" conversions: digits from the shared upper-case
// table, sign or blank prefix, thousands commas.
#pragma once

#include "diag/format_directive.h"
#include "diag/format_text.h"
#include "platform/types.h"

namespace pcm {

// A NUL and the 20 decimal digits of the largest 64-bit value.
inline constexpr UINT64 kDigitBufferSize = 21;

// Where a number is rendered: its digits as they come, then in order with the commas (20
// digits and 6 commas at most).
struct NumberScratch {
  CHAR8 digits[kDigitBufferSize];
  CHAR8 text[26];
};

// A number as laid out: the prefix, the zeros up to the precision, then the digits.
struct NumberText {
  CHAR8 prefix;  // '+', '-', ' ' or 0 for none
  Text digits;   // most significant first, with a comma before every group of three if grouped

  UINT64 Length() const { return digits.length + (prefix != '\0' ? 1 : 0); }
};

// Reads the number of `conversion` from its slot and settles the precision the number is padded
// to with zeros (the width itself under zero fill).
NumberText FormatNumber(UINT16 conversion, UINT64 slot, Directive& directive, NumberScratch& scratch);

}  // namespace pcm
