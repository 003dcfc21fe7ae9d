// A line of ASCII text assembled in place: check names and failure details. The buffer is
// fixed and truncates, so that reporting never depends on the firmware's pool.
#pragma once

#include "platform/guid.h"

namespace fwtest {

class Text {
 public:
  Text() = default;
  explicit Text(const char* text) { Add(text); }

  Text& Add(const char* text);
  Text& Add(const Text& text) { return Add(text.Chars()); }
  // UCS-2 text, with anything outside printable ASCII shown as '?'.
  Text& AddWide(const CHAR16* text);
  Text& AddHex(UINT64 value);
  Text& AddDecimal(UINT64 value);
  // In the registry form, 8-4-4-4-12 hexadecimal digits.
  Text& AddGuid(const EFI_GUID& guid);

  const char* Chars() const { return chars_; }
  UINTN Length() const { return length_; }
  bool Empty() const { return length_ == 0; }

  static constexpr UINTN kCapacity = 400;

 private:
  Text& AddChar(char c);
  Text& AddHexDigits(UINT64 value, int digits);

  char chars_[kCapacity + 1] = {};
  UINTN length_ = 0;
};

// Two NUL-terminated UCS-2 texts are the same.
bool SameText(const CHAR16* a, const CHAR16* b);

}  // namespace fwtest
