/*
 * The adders pass their characters through AddChar, which drops what does not fit and keeps the
 * buffer terminated, and return the object for chaining.
 */
#include "text.h"

namespace fwtest {

Text& Text::AddChar(char c) {
  if (length_ < kCapacity) chars_[length_++] = c;
  chars_[length_] = '\0';
  return *this;
}

Text& Text::Add(const char* text) {
  while (text != nullptr && *text != '\0') AddChar(*text++);
  return *this;
}

Text& Text::AddWide(const CHAR16* text) {
  if (text == nullptr) return Add("(null)");
  for (; *text != u'\0'; ++text) AddChar(*text >= 0x20 && *text < 0x7F ? static_cast<char>(*text) : '?');
  return *this;
}

Text& Text::AddHex(UINT64 value) {
  Add("0x");
  // Leading zero digits are skipped, but never the last digit: 0x1F starts at shift 4, and 0
  // prints as 0x0.
  int shift = 60;
  while (shift > 0 && ((value >> shift) & 0xF) == 0) shift -= 4;
  for (; shift >= 0; shift -= 4) AddChar("0123456789ABCDEF"[(value >> shift) & 0xF]);
  return *this;
}

Text& Text::AddDecimal(UINT64 value) {
  // Twenty digits hold the largest UINT64, 18446744073709551615.
  char digits[20];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (count > 0) AddChar(digits[--count]);
  return *this;
}

}  // namespace fwtest
