/*
 * Each formatter breaks its value into single characters and passes them through AddChar, which
 * bounds and terminates the buffer; returning the object lets calls chain.
 */
#include "text.h"

namespace fwtest {

Text& Text::AddChar(char c) {
  // Once full, further characters are dropped and the terminator stays in the spare last element.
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
  // Starting at 1 makes zero print as 0x0; the limit of 16 avoids an undefined shift by 64.
  int digits = 1;
  while (digits < 16 && (value >> (4 * digits)) != 0) ++digits;
  return Add("0x").AddHexDigits(value, digits);
}

Text& Text::AddHexDigits(UINT64 value, int digits) {
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) AddChar("0123456789ABCDEF"[(value >> shift) & 0xF]);
  return *this;
}

Text& Text::AddGuid(const EFI_GUID& guid) {
  AddHexDigits(guid.Data1, 8).AddChar('-').AddHexDigits(guid.Data2, 4).AddChar('-').AddHexDigits(guid.Data3, 4);
  AddChar('-').AddHexDigits(guid.Data4[0], 2).AddHexDigits(guid.Data4[1], 2).AddChar('-');
  for (UINTN i = 2; i < sizeof guid.Data4; ++i) AddHexDigits(guid.Data4[i], 2);
  return *this;
}

Text& Text::AddDecimal(UINT64 value) {
  // The largest UINT64 has 20 decimal digits, produced here lowest first.
  char digits[20];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (count > 0) AddChar(digits[--count]);
  return *this;
}

bool SameText(const CHAR16* a, const CHAR16* b) {
  // For "ab" and "abc" this stops at a's terminator, which then differs from 'c'.
  for (; *a != 0 && *a == *b; ++a, ++b) {
  }
  return *a == *b;
}

}  // namespace fwtest
