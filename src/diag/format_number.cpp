#include "diag/format_number.h"

#include "lib/arith.h"

namespace pcm {
namespace {

constexpr CHAR8 HexDigits[] = "0123456789ABCDEF";

// The radix as a constant lets the compiler divide by multiplying.
template <UINT32 Radix>
CHAR8* DigitsReversed(CHAR8* buffer, UINT64 value) {
  *buffer = '\0';
  do {
    UINT32 digit = 0;
    value = Div64By32(value, Radix, &digit);
    *++buffer = HexDigits[digit];
  } while (value != 0);
  return buffer;
}

// Stores a NUL at `buffer`, then the digits of `value` in `radix` (10 or 16) least significant
// first, at least one; returns the address of the most significant digit.
CHAR8* ValueToDigitsReversed(CHAR8 (&buffer)[kDigitBufferSize], UINT64 value, UINT32 radix) {
  return radix == 16 ? DigitsReversed<16>(buffer, value) : DigitsReversed<10>(buffer, value);
}

}  // namespace

NumberText FormatNumber(UINT16 conversion, UINT64 slot, Directive& directive, NumberScratch& scratch) {
  if (conversion == 'p') {
    directive.plus = false;
    directive.blank = false;
    directive.wide_value = true;
    directive.zero_fill = true;
  } else if (conversion == 'X') {
    directive.zero_fill = true;
  } else if (conversion == 'u') {
    directive.plus = false;
  }
  UINT64 value = directive.wide_value ? slot : static_cast<UINT64>(static_cast<INT64>(static_cast<INT32>(slot)));
  NumberText number{};
  number.prefix = directive.plus ? '+' : (directive.blank ? ' ' : '\0');

  UINT32 radix = 16;
  if (conversion == 'x' || conversion == 'X' || conversion == 'p') {
    directive.group = false;
    if (!directive.wide_value) value = static_cast<UINT32>(value);
  } else {
    radix = 10;
    if (directive.group) {
      directive.zero_fill = false;
      directive.precision = 1;
    }
    if (conversion == 'd' && static_cast<INT64>(value) < 0) {
      number.prefix = '-';
      value = 0 - value;  // unsigned: the most negative value keeps its magnitude
    }
    if (conversion == 'u' && !directive.wide_value) value = static_cast<UINT32>(value);
  }

  const CHAR8* digit = ValueToDigitsReversed(scratch.digits, value, radix);
  UINT64 digit_count = value == 0 && directive.precision == 0 ? 0 : static_cast<UINT64>(digit - scratch.digits);
  CHAR8* text = scratch.text;
  for (UINT64 remaining = digit_count; remaining > 0; --remaining) {
    *text++ = *digit--;
    if (directive.group && remaining > 1 && (remaining - 1) % 3 == 0) *text++ = ',';
  }
  number.digits = {scratch.text, 1, static_cast<UINT64>(text - scratch.text)};
  if (number.prefix != '\0') ++directive.precision;
  if (directive.zero_fill && directive.width_given && !directive.left_justify && !directive.precision_given)
    directive.precision = directive.width;
  return number;
}

}  // namespace pcm
