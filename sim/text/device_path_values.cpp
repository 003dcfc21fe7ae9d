/*
 * Converts single values between their text and their binary form, holding no state. Each parser
 * reports refusal as nullopt, never as a partial value. GUID groups and EISA product numbers go
 * through the hex data parser, so both accept either case there. The string converters share one
 * character rule per Charset, applied to bytes on the UTF-8 side and to 16-bit units on the other.
 */
#include "sim/text/device_path_values.h"

#include <cstdio>
#include <cstring>

#include "sim/text/utf8.h"

namespace sim::dp_text {

namespace {

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsControl(char32_t c) { return c < 0x20 || c == 0x7F; }
bool IsSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

bool Fits(char32_t c, Charset charset) {
  if (IsControl(c) || c == '"') return false;
  if (charset == Charset::Quoted) return true;
  if (c == '/' || c == ',' || c == '(' || c == ')') return false;
  return charset == Charset::Bare || c < 0x80;
}

}  // namespace

std::string HexData(std::span<const uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (uint8_t b : bytes) {
    text += kDigits[b >> 4];
    text += kDigits[b & 0xF];
  }
  return text;
}

std::optional<uint64_t> ParseNumber(std::string_view text) {
  uint64_t base = 10;
  // Needs a digit after the prefix: a lone "0x" stays decimal and is refused at its 'x'.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  if (text.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    int digit = HexDigitValue(c);
    if (digit < 0 || static_cast<uint64_t>(digit) >= base) return std::nullopt;
    // Tests before multiplying, as the result could wrap. In decimal, 1844674407370955161 may take
    // a final 5, giving UINT64_MAX, but not a 6.
    if (value > (UINT64_MAX - digit) / base) return std::nullopt;
    value = value * base + digit;
  }
  return value;
}

std::optional<std::vector<uint8_t>> ParseHexData(std::string_view text) {
  if (text.size() % 2 != 0) return std::nullopt;
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < text.size(); i += 2) {
    int high = HexDigitValue(text[i]), low = HexDigitValue(text[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes.push_back(static_cast<uint8_t>(high << 4 | low));
  }
  return bytes;
}

std::optional<EFI_GUID> ParseGuid(std::string_view text) {
  static constexpr size_t kGroupDigits[] = {8, 4, 4, 4, 12};
  std::vector<uint8_t> bytes;  // in text order, the first three fields big-endian
  size_t at = 0;
  for (size_t group = 0; group < 5; ++group) {
    if (group > 0 && (at == text.size() || text[at++] != '-')) return std::nullopt;
    std::optional<std::vector<uint8_t>> digits = ParseHexData(text.substr(at, kGroupDigits[group]));
    // substr stops at the end of the text, so a group cut short shows up here as too few bytes.
    if (!digits || digits->size() * 2 != kGroupDigits[group]) return std::nullopt;
    bytes.insert(bytes.end(), digits->begin(), digits->end());
    at += kGroupDigits[group];
  }
  if (at != text.size()) return std::nullopt;
  // Shifts give the same value on any host: bytes 0x12, 0x34 become 0x1234.
  auto big_endian = [&](size_t first, size_t count) {
    uint32_t value = 0;
    for (size_t i = first; i < first + count; ++i) value = (value << 8) | bytes[i];
    return value;
  };
  EFI_GUID guid;
  guid.Data1 = big_endian(0, 4);
  guid.Data2 = static_cast<UINT16>(big_endian(4, 2));
  guid.Data3 = static_cast<UINT16>(big_endian(6, 2));
  std::memcpy(guid.Data4, &bytes[8], sizeof guid.Data4);
  return guid;
}

// The low 16 bits hold three letters of 5 bits each, 'A' = 1, under an unused top bit; the
// high 16 bits the product number.
std::optional<std::string> EisaIdText(uint32_t id) {
  // "PNP0A03" is 0x0A0341D0: P = 16, N = 14, P = 16 pack to 0x4000 + 0x1C0 + 0x10 = 0x41D0.
  uint32_t vendor = id & 0xFFFF;
  if (vendor & 0x8000) return std::nullopt;
  std::string text;
  for (int shift : {10, 5, 0}) {
    uint32_t letter = (vendor >> shift) & 0x1F;
    // Five bits can also hold 0 and 27 to 31, which stand for no letter.
    if (letter < 1 || letter > 26) return std::nullopt;
    text += static_cast<char>('A' - 1 + letter);
  }
  char product[8];
  std::snprintf(product, sizeof product, "%04X", id >> 16);
  return text + product;
}

std::optional<uint32_t> ParseEisaId(std::string_view text) {
  if (text.size() != 7) return std::nullopt;
  uint32_t vendor = 0;
  for (char c : text.substr(0, 3)) {
    if (c < 'A' || c > 'Z') return std::nullopt;
    vendor = (vendor << 5) | static_cast<uint32_t>(c - 'A' + 1);
  }
  // Four characters remain, so success means exactly two bytes.
  std::optional<std::vector<uint8_t>> product = ParseHexData(text.substr(3));
  if (!product) return std::nullopt;
  return static_cast<uint32_t>((*product)[0]) << 24 | static_cast<uint32_t>((*product)[1]) << 16 | vendor;
}

// Works on bytes, not characters. The bytes of a multibyte UTF-8 sequence are 0x80 or above, so
// they cannot look like a separator, and BareAscii refuses them.
bool TextFits(std::string_view utf8, Charset charset) {
  for (char c : utf8)
    if (!Fits(static_cast<uint8_t>(c), charset)) return false;
  return true;
}

std::optional<std::string> Ucs2ToText(std::span<const uint8_t> units, Charset charset) {
  if (units.size() % 2 != 0) return std::nullopt;
  std::string text;
  for (size_t i = 0; i < units.size(); i += 2) {
    auto c = static_cast<char16_t>(units[i] | units[i + 1] << 8);
    // A zero unit counts as a control character, so the caller must leave out the terminator. A
    // surrogate is no character by itself in UCS-2.
    if (IsSurrogate(c) || !Fits(c, charset)) return std::nullopt;
    AppendUtf8(text, c);
  }
  return text;
}

std::optional<std::vector<uint8_t>> TextToUcs2(std::string_view utf8, Charset charset) {
  if (!TextFits(utf8, charset)) return std::nullopt;
  std::optional<std::u16string> text = Ucs2(utf8);
  if (!text) return std::nullopt;
  std::vector<uint8_t> units;
  for (char16_t c : *text) {
    units.push_back(static_cast<uint8_t>(c));
    units.push_back(static_cast<uint8_t>(c >> 8));
  }
  return units;
}

}  // namespace sim::dp_text
