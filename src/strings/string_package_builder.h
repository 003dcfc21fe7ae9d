// UEFI string packages built from texts while the driver is compiled. Each language becomes one
// package: its header, then one UCS-2 string block per defined id and one SKIP2 block per run
// of ids it leaves undefined up to the highest id of all languages, then the end block. Runs of
// wide glyphs (CJK, Hangul, fullwidth forms) are marked with UEFI's width control characters,
// so that the texts stay plain where they are written.
#pragma once

#include "platform/protocols/hii_database.h"
#include "strings/string_text.h"

namespace pcm::string_package {

// UEFI's glyph width controls: what follows is drawn two cells wide, or one again.
inline constexpr CHAR16 kWideGlyphs = 0xFFF1;
inline constexpr CHAR16 kNarrowGlyphs = 0xFFF0;

// The blocks of East Asian wide characters within UCS-2.
constexpr bool IsWideGlyph(CHAR16 c) {
  return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
         (c >= 0xFFE0 && c <= 0xFFE6);
}

// Writes little-endian values into `out`, or with no `out` only counts them, so that sizing and
// building a package are the same walk.
class ByteWriter {
 public:
  constexpr explicit ByteWriter(UINT8* out) : out_(out) {}

  constexpr void U8(UINT8 value) {
    if (out_ != nullptr) out_[size_] = value;
    ++size_;
  }
  constexpr void U16(UINT16 value) {
    U8(static_cast<UINT8>(value));
    U8(static_cast<UINT8>(value >> 8));
  }
  constexpr void U32(UINT32 value) {
    U16(static_cast<UINT16>(value));
    U16(static_cast<UINT16>(value >> 16));
  }
  constexpr void PatchU32(UINT32 at, UINT32 value) {
    if (out_ == nullptr) return;
    for (int i = 0; i < 4; ++i) out_[at + i] = static_cast<UINT8>(value >> (8 * i));
  }
  constexpr UINT32 Size() const { return size_; }

 private:
  UINT8* out_;
  UINT32 size_ = 0;
};

// The text with its wide runs marked, and its terminator.
constexpr void WriteMarkedText(ByteWriter& out, const CHAR16* text) {
  bool wide = false;
  for (; *text != 0; ++text) {
    if (IsWideGlyph(*text) != wide) {
      wide = !wide;
      out.U16(wide ? kWideGlyphs : kNarrowGlyphs);
    }
    out.U16(*text);
  }
  if (wide) out.U16(kNarrowGlyphs);
  out.U16(0);
}

constexpr void WriteSkip(ByteWriter& out, UINT32 count) {
  out.U8(EFI_HII_SIBT_SKIP2);
  out.U16(static_cast<UINT16>(count));
}

// One string package; its string ids run from 1 to `last_id`.
constexpr void WritePackage(ByteWriter& out, const LanguageStrings& strings, EFI_STRING_ID last_id) {
  const UINT32 start = out.Size();
  UINT32 header_size = sizeof(EFI_HII_STRING_PACKAGE_HDR) + 1;
  for (const CHAR8* c = strings.language; *c != '\0'; ++c) ++header_size;
  out.U32(0);  // length and type, once the length is known
  out.U32(header_size);
  out.U32(header_size);  // the string blocks follow the header directly
  for (int i = 0; i < 16; ++i) out.U16(0);
  out.U16(1);  // LanguageName: string 1 is the language's own name
  for (const CHAR8* c = strings.language; *c != '\0'; ++c) out.U8(static_cast<UINT8>(*c));
  out.U8(0);

  UINT32 next_id = 1;
  for (UINT16 i = 0; i < strings.count; ++i) {
    const StringText& string = strings.texts[i];
    if (string.id > next_id) WriteSkip(out, string.id - next_id);
    out.U8(EFI_HII_SIBT_STRING_UCS2);
    WriteMarkedText(out, string.text);
    next_id = string.id + 1U;
  }
  if (next_id <= last_id) WriteSkip(out, last_id + 1U - next_id);
  out.U8(EFI_HII_SIBT_END);
  out.PatchU32(start, EfiHiiPackageHeader(out.Size() - start, EFI_HII_PACKAGE_STRINGS).LengthAndType);
}

constexpr UINT32 PackageSize(const LanguageStrings& strings, EFI_STRING_ID last_id) {
  ByteWriter counter(nullptr);
  WritePackage(counter, strings, last_id);
  return counter.Size();
}

// The highest id any language defines: every package covers the ids up to it.
constexpr EFI_STRING_ID LastStringId(const LanguageStrings* languages, UINT64 count) {
  EFI_STRING_ID last = 0;
  for (UINT64 i = 0; i < count; ++i) {
    const LanguageStrings& strings = languages[i];
    if (strings.count > 0 && strings.texts[strings.count - 1].id > last) last = strings.texts[strings.count - 1].id;
  }
  return last;
}

// The array the driver registers: its own 32-bit length, then the packages.
constexpr UINT32 PackageArraySize(const LanguageStrings* languages, UINT64 count) {
  UINT32 size = sizeof(UINT32);
  for (UINT64 i = 0; i < count; ++i) size += PackageSize(languages[i], LastStringId(languages, count));
  return size;
}

// `Array` holds the bytes in its member `bytes`, sized by PackageArraySize.
template <class Array>
constexpr Array BuildPackageArray(const LanguageStrings* languages, UINT64 count) {
  Array array{};
  ByteWriter out(array.bytes);
  out.U32(sizeof array.bytes);
  for (UINT64 i = 0; i < count; ++i) WritePackage(out, languages[i], LastStringId(languages, count));
  return array;
}

// Id ranges, both ends included, for the checks below.
struct IdRange {
  EFI_STRING_ID first;
  EFI_STRING_ID last;
};

// Whether the language defines exactly the ids of `ranges`, each once, in ascending order.
template <UINT64 N>
constexpr bool DefinesExactly(const LanguageStrings& strings, const IdRange (&ranges)[N]) {
  UINT16 i = 0;
  for (const IdRange& range : ranges) {
    for (UINT32 id = range.first; id <= range.last; ++id, ++i)
      if (i >= strings.count || strings.texts[i].id != id) return false;
  }
  return i == strings.count;
}

}  // namespace pcm::string_package
