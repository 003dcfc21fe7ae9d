/*
 * Converts between 16-bit code units and UTF-8, one unit at a time and without combining surrogate
 * pairs. Encoding accepts whatever unit it is given, while decoding checks each sequence and gives
 * up on the whole text at the first bad one.
 */
#include "sim/text/utf8.h"

namespace sim {

void AppendUtf8(std::string& out, char16_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    // 0x20AC becomes E2 82 AC: the top four bits, then six, then six.
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string Utf8(std::u16string_view text) {
  std::string out;
  for (char16_t c : text) AppendUtf8(out, c);
  return out;
}

std::optional<std::u16string> Ucs2(std::string_view utf8) {
  std::u16string text;
  for (size_t i = 0; i < utf8.size();) {
    auto lead = static_cast<uint8_t>(utf8[i]);
    // 0 marks a byte that cannot start a sequence here: a continuation byte or a four-byte lead.
    size_t count = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : 0;
    if (count == 0 || utf8.size() - i < count) return std::nullopt;
    char32_t c = count == 1 ? lead : count == 2 ? (lead & 0x1F) : (lead & 0x0F);
    for (size_t k = 1; k < count; ++k) {
      auto next = static_cast<uint8_t>(utf8[i + k]);
      if ((next & 0xC0) != 0x80) return std::nullopt;
      c = (c << 6) | (next & 0x3F);
    }
    // Overlong forms and surrogates have no UCS-2 code unit of their own.
    bool surrogate = c >= 0xD800 && c <= 0xDFFF;
    // C0 80 decodes to 0 from two bytes and is refused as overlong.
    if ((count == 2 && c < 0x80) || (count == 3 && c < 0x800) || surrogate) return std::nullopt;
    text += static_cast<char16_t>(c);
    i += count;
  }
  return text;
}

}  // namespace sim
