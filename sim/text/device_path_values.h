// Single values as the device path text writes them: numbers, hex data, GUIDs, EISA IDs and
// strings. Every parser refuses what its printer would not produce a value from.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/guid.h"
#include "sim/text/hex_text.h"

namespace sim::dp_text {

std::string HexData(std::span<const uint8_t> bytes);  // 00FF10AB

// Decimal, or hex after "0x"; nullopt for anything else, signs and overflow included.
std::optional<uint64_t> ParseNumber(std::string_view text);
// An even number of hex digits, either case.
std::optional<std::vector<uint8_t>> ParseHexData(std::string_view text);
// 8-4-4-4-12 hex digits, either case.
std::optional<EFI_GUID> ParseGuid(std::string_view text);

// "PNP0A03"; nullopt for a value that does not decode to three letters and a product number.
std::optional<std::string> EisaIdText(uint32_t id);
std::optional<uint32_t> ParseEisaId(std::string_view text);

// What a string value may hold besides printable characters, so that the path text still
// splits into nodes, instances and arguments where it should.
enum class Charset {
  Quoted,     // inside "...": anything but '"'
  Bare,       // unquoted: none of / , ( ) "
  BareAscii,  // unquoted and 7-bit
};

bool TextFits(std::string_view utf8, Charset charset);
// UTF-8 of little-endian UCS-2 code units, or nullopt when one of them cannot stand in the text.
std::optional<std::string> Ucs2ToText(std::span<const uint8_t> units, Charset charset);
// Little-endian UCS-2 code units, without a terminator; nullopt for malformed UTF-8, for
// characters outside UCS-2 and for text that does not fit the charset.
std::optional<std::vector<uint8_t>> TextToUcs2(std::string_view utf8, Charset charset);

}  // namespace sim::dp_text
