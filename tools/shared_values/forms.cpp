#include "tools/shared_values/forms.h"

#include <cstdio>

namespace value_table {

namespace {

std::string BothWords(uint8_t bits, const char* first, const char* second) {
  if (bits == (1 | 2)) return std::string(first) + " and " + second;
  return bits == 1 ? first : second;
}

}  // namespace

std::string Hex(uint64_t value, int digits) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%0*llX", digits, static_cast<unsigned long long>(value));
  return text;
}

std::string NumberText(const Number& number) { return number.hex ? Hex(number.value) : std::to_string(number.value); }

std::string_view PcdWidthWord(PcdWidth width) {
  switch (width) {
    case PcdWidth::Bits8: return "8";
    case PcdWidth::Bits16: return "16";
    case PcdWidth::Bits32: return "32";
    case PcdWidth::Bits64: return "64";
    case PcdWidth::Bool: return "bool";
    case PcdWidth::Pointer: return "pointer";
  }
  return "";
}

std::string AccessWords(uint8_t access) { return BothWords(access, "read", "written"); }

std::string DirectionWords(uint8_t direction) { return BothWords(direction, "consumes", "produces"); }

}  // namespace value_table
