/*
 * Converts GUIDs between registry text and their 16 bytes in memory, and maps a few region type
 * names to GUIDs and back. Parsing and printing index the same byte-order table, which is what
 * makes them inverses. The name lookups search a short list that holds GUIDs as text and parse an
 * entry whenever they need its bytes.
 */
#include "tools/flashmap/guid.h"

#include <cstdio>

namespace flashmap {

namespace {

struct NamedType {
  const char* name;
  const char* guid;
};

// Published by the platform's build; the driver asks for each of these.
constexpr NamedType kRegionTypes[] = {
    {"data", "D9DDACA2-0816-48F3-ADED-6B71656B248A"},
    {"board", "773C5374-81D1-4D43-B293-F3D74F181D6B"},
    {"firmware-info", "32415DFC-D106-48C7-9EB5-806C114DD107"},
};

// Byte positions of the text's hex pairs: Data1 to Data3 are little-endian in memory.
constexpr int kByteOrder[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Takes exactly the hyphenated form, without braces or spaces. The text D9DDACA2 fills bytes 3, 2,
// 1 and 0, so memory starts A2 AC DD D9.
std::optional<Guid> ParseGuid(std::string_view text) {
  constexpr std::string_view kShape = "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX";
  // Equal lengths keep kShape[i] in range below and bound the digits at 32.
  if (text.size() != kShape.size()) return std::nullopt;
  std::array<uint8_t, 32> digits{};
  size_t count = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (kShape[i] == '-') {
      if (text[i] != '-') return std::nullopt;
      continue;
    }
    const int digit = HexDigit(text[i]);
    if (digit < 0) return std::nullopt;
    digits[count++] = static_cast<uint8_t>(digit);
  }
  Guid guid{};
  for (size_t pair = 0; pair < guid.size(); ++pair)
    guid[kByteOrder[pair]] = static_cast<uint8_t>(digits[2 * pair] << 4 | digits[2 * pair + 1]);
  return guid;
}

std::string GuidText(const Guid& guid) {
  // 32 digits, 4 hyphens and the terminating null.
  char text[37];
  const auto b = [&](int i) { return static_cast<unsigned>(guid[kByteOrder[i]]); };
  std::snprintf(text, sizeof text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", b(0), b(1),
                b(2), b(3), b(4), b(5), b(6), b(7), b(8), b(9), b(10), b(11), b(12), b(13), b(14), b(15));
  return text;
}

std::optional<Guid> RegionTypeNamed(std::string_view name) {
  for (const NamedType& type : kRegionTypes)
    if (name == type.name) return ParseGuid(type.guid);
  return std::nullopt;
}

std::string RegionTypeName(const Guid& type) {
  for (const NamedType& named : kRegionTypes)
    if (ParseGuid(named.guid) == type) return named.name;
  return {};
}

// An empty optional never equals a GUID, so a failed lookup would give false.
bool IsBoardRegion(const Guid& type) { return type == RegionTypeNamed("board"); }

}  // namespace flashmap
