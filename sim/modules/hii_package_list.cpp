/*
 * Turns the raw bytes of an HII package list into a HiiPackageList, or into a text saying why it
 * cannot be read. ReadPackageList walks the packages, notes their types and GUIDs, and hands each
 * string package to ReadStringPackage, which reads the header and language and leaves the strings
 * to ReadStringBlocks. Lengths, ids and text come through Cursor, which checks the range before it
 * moves. A problem at any depth throws Unreadable to the one catch in ReadPackageList, so a list
 * is returned whole or not at all.
 */
#include "sim/modules/hii_package_list.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <stdexcept>

#include "shared_values.h"

namespace sim {

namespace {

// What makes a package list unreadable; caught where the list is read as a whole.
struct Unreadable : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Little-endian reads from a range that every read stays inside.
class Cursor {
 public:
  // Holds a view of the bytes, not a copy, so they must outlive the cursor. `what` names the part
  // being read in failure texts.
  Cursor(std::span<const uint8_t> bytes, std::string what) : bytes_(bytes), what_(std::move(what)) {}

  size_t Offset() const { return offset_; }
  size_t Left() const { return bytes_.size() - offset_; }

  uint8_t U8() { return Take(1)[0]; }
  uint16_t U16() {
    const uint8_t* b = Take(2);
    return static_cast<uint16_t>(b[0] | b[1] << 8);
  }
  uint32_t U32() {
    const uint8_t* b = Take(4);
    // Each byte is widened before its shift; a top byte of 0x80 or more would otherwise shift into
    // the sign bit of an int.
    return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
           static_cast<uint32_t>(b[3]) << 24;
  }
  void Skip(size_t count) { Take(count); }

  std::u16string Ucs2() {
    std::u16string text;
    // The closing zero is consumed too, which leaves the cursor on the next block. Text without
    // one runs on until Take fails at the end of the range.
    for (char16_t c = U16(); c != 0; c = U16()) text.push_back(c);
    return text;
  }

  [[noreturn]] void Fail(const std::string& why) const {
    throw Unreadable(what_ + " at offset " + std::to_string(offset_) + ": " + why);
  }

 private:
  const uint8_t* Take(size_t count) {
    // Compared with what is left, since offset_ + count could overflow. The offset moves only
    // after the check, so it stays within the range and a failure reports where the read began.
    if (count > Left()) Fail("runs past its end");
    const uint8_t* at = bytes_.data() + offset_;
    offset_ += count;
    return at;
  }

  std::span<const uint8_t> bytes_;
  std::string what_;
  size_t offset_ = 0;
};

bool SameLanguage(std::string_view a, std::string_view b) {
  // Texts of different lengths are unequal, and case is ignored: "en-US" matches "en-us". The
  // casts are needed because tolower is undefined for negative char values.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

// Reads the string blocks from the cursor's place on; returns the next id after the last.
uint32_t ReadStringBlocks(Cursor& blocks, HiiStringPackage& package) {
  // Ids are implied by position, starting at 1. A string, a SKIP1 of 3 and another string define
  // ids 1 and 5, and 6 is returned. The counter is wider than EFI_STRING_ID so that it can pass
  // 0xFFFF and be caught instead of wrapping to 0.
  uint32_t id = 1;
  auto define = [&](std::u16string text) {
    if (id > 0xFFFF) blocks.Fail("string id beyond 0xFFFF");
    package.strings[static_cast<EFI_STRING_ID>(id++)] = std::move(text);
  };
  for (;;) {
    const uint8_t type = blocks.U8();
    switch (type) {
      case shared_values::EFI_HII_SIBT_END: return id;
      // The font forms differ only by a font byte ahead of the same data, so they drop it and fall
      // through.
      case EFI_HII_SIBT_STRING_UCS2_FONT: blocks.Skip(1); [[fallthrough]];
      case shared_values::EFI_HII_SIBT_STRING_UCS2: define(blocks.Ucs2()); break;
      case EFI_HII_SIBT_STRINGS_UCS2_FONT: blocks.Skip(1); [[fallthrough]];
      case EFI_HII_SIBT_STRINGS_UCS2:
        for (uint16_t count = blocks.U16(); count > 0; --count) define(blocks.Ucs2());
        break;
      case EFI_HII_SIBT_DUPLICATE: {
        // Only ids defined earlier in this package can be found. The text is copied under the next
        // id, so the two strings can change independently later.
        auto original = package.strings.find(blocks.U16());
        if (original == package.strings.end()) blocks.Fail("DUPLICATE of a string not defined before it");
        define(original->second);
        break;
      }
      case EFI_HII_SIBT_SKIP1: id += blocks.U8(); break;
      case shared_values::EFI_HII_SIBT_SKIP2: id += blocks.U16(); break;
      case EFI_HII_SIBT_EXT1:
      case EFI_HII_SIBT_EXT2:
      case EFI_HII_SIBT_EXT4: {
        // The type byte is already consumed, hence the 1. The block's length counts from there: an
        // EXT2 block of length 10 has a 4-byte header, so 6 more bytes are skipped.
        const size_t start = blocks.Offset() - 1;
        blocks.Skip(1);  // BlockType2
        const uint32_t length = type == EFI_HII_SIBT_EXT1   ? blocks.U8()
                                : type == EFI_HII_SIBT_EXT2 ? blocks.U16()
                                                            : blocks.U32();
        const size_t header = blocks.Offset() - start;
        // Without this check the subtraction below would wrap to a huge count.
        if (length < header) blocks.Fail("extended block shorter than its header");
        blocks.Skip(length - header);
        break;
      }
      case EFI_HII_SIBT_STRING_SCSU:
      case EFI_HII_SIBT_STRING_SCSU_FONT:
      case EFI_HII_SIBT_STRINGS_SCSU:
      case EFI_HII_SIBT_STRINGS_SCSU_FONT: blocks.Fail("SCSU strings are not supported"); break;
      default: blocks.Fail("unknown string block type " + std::to_string(type));
    }
  }
}

HiiStringPackage ReadStringPackage(std::span<const uint8_t> package, uint32_t* next_id) {
  Cursor header(package, "string package");
  header.Skip(sizeof(EFI_HII_PACKAGE_HEADER));
  const uint32_t header_size = header.U32();
  const uint32_t string_info_offset = header.U32();
  header.Skip(sizeof(EFI_HII_STRING_PACKAGE_HDR::LanguageWindow));
  HiiStringPackage strings;
  strings.language_name = header.U16();
  // The language starts right after the fixed header, so HdrSize has to reach past it.
  if (header_size <= sizeof(EFI_HII_STRING_PACKAGE_HDR) || header_size > package.size())
    header.Fail("HdrSize " + std::to_string(header_size) + " leaves no room for a language");
  // This cursor ends where the header does, so a language without its closing zero fails here and
  // does not run on into the string blocks.
  Cursor language(package.subspan(sizeof(EFI_HII_STRING_PACKAGE_HDR), header_size - sizeof(EFI_HII_STRING_PACKAGE_HDR)),
                  "string package language");
  for (uint8_t c = language.U8(); c != 0; c = language.U8()) strings.language.push_back(static_cast<char>(c));
  if (strings.language.empty()) header.Fail("no language");
  // An offset equal to the package size passes, but the first block read then fails on the empty
  // range.
  if (string_info_offset < header_size || string_info_offset > package.size())
    header.Fail("StringInfoOffset " + std::to_string(string_info_offset) + " outside the package after its header");

  Cursor blocks(package.subspan(string_info_offset), "string blocks of " + strings.language);
  *next_id = ReadStringBlocks(blocks, strings);
  // Defined strings are checked as they are added, so this catches SKIP blocks after the last one.
  // A next id of 0x10000 is still fine: the last id is then 0xFFFF.
  if (*next_id - 1 > 0xFFFF) blocks.Fail("SKIP blocks run the string ids beyond 0xFFFF");
  return strings;
}

}  // namespace

HiiStringPackage* HiiPackageList::Language(std::string_view language) {
  auto it = std::find_if(string_packages.begin(), string_packages.end(),
                         [&](const HiiStringPackage& package) { return SameLanguage(package.language, language); });
  return it == string_packages.end() ? nullptr : &*it;
}

const HiiStringPackage* HiiPackageList::Language(std::string_view language) const {
  // The cast only reuses the search above, which changes nothing in the list.
  return const_cast<HiiPackageList*>(this)->Language(language);
}

HiiPackageListReading ReadPackageList(std::span<const uint8_t> bytes) {
  try {
    Cursor list(bytes, "package list");
    HiiPackageList result;
    // The copy is cut to the bytes at hand; the Skip that follows refuses a list too short for a
    // GUID.
    std::memcpy(&result.guid, bytes.data(), std::min(bytes.size(), sizeof result.guid));
    list.Skip(sizeof result.guid);
    result.length = list.U32();
    if (result.length != bytes.size()) list.Fail("PackageLength does not match the list");
    for (;;) {
      const size_t start = list.Offset();
      const EFI_HII_PACKAGE_HEADER header{list.U32()};
      // The first test guards the subtraction in the second. The header is already consumed, so
      // only the package's remainder is held against what is left.
      if (header.Length() < sizeof header || header.Length() - sizeof header > list.Left())
        list.Fail("package length " + std::to_string(header.Length()) + " does not fit the list");
      list.Skip(header.Length() - sizeof header);
      // Leaves before the type is noted, so package_types does not contain the end package.
      if (header.Type() == shared_values::EFI_HII_PACKAGE_END) break;
      result.package_types.push_back(header.Type());
      if (header.Type() == EFI_HII_PACKAGE_TYPE_GUID) {
        if (header.Length() < sizeof(EFI_HII_GUID_PACKAGE_HDR)) list.Fail("a GUID package too short for its GUID");
        EFI_GUID& guid = result.guid_packages.emplace_back();
        // Copied from the list's bytes by position, as the cursor already stands after this
        // package.
        std::memcpy(&guid, bytes.data() + start + sizeof header, sizeof guid);
      }
      if (header.Type() != shared_values::EFI_HII_PACKAGE_STRINGS) continue;
      uint32_t next_id = 1;
      HiiStringPackage strings = ReadStringPackage(bytes.subspan(start, header.Length()), &next_id);
      // Language ignores case, so packages for "en-US" and "en-us" in one list clash.
      if (result.Language(strings.language) != nullptr) list.Fail("a second string package for " + strings.language);
      // The highest id over all languages: next ids of 6 and 9 give 8. A package without strings
      // or skips gives 0 and changes nothing.
      result.last_string_id = std::max<EFI_STRING_ID>(result.last_string_id, static_cast<EFI_STRING_ID>(next_id - 1));
      result.string_packages.push_back(std::move(strings));
    }
    if (list.Left() != 0) list.Fail("bytes after the end package");
    return {std::move(result), ""};
  } catch (const Unreadable& error) {
    return {std::nullopt, error.what()};
  }
}

}  // namespace sim
