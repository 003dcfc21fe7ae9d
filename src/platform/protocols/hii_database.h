// EFI_HII_DATABASE_PROTOCOL and the package formats it stores: package lists, package headers
// and the string package with its string blocks. Packages are byte streams with no alignment,
// so every record here is packed; variable-length tails (names, texts) follow the fixed part
// and are not declared as members.
#pragma once

#include "../guid.h"

// Lays out the binary data that the UEFI HII database takes in and gives back, and the table of
// functions that work on it. A package list header is followed by packages, each opening with a
// 4-byte header whose length leads to the next, up to an END package. Inside a string package a
// block's size follows from its type, and string ids are implied by block order. NewPackageList
// yields the EFI_HII_HANDLE that functions such as UpdatePackageList and ExportPackageLists then
// take. The asserts pin offsets and sizes that a parser relies on.
inline constexpr EFI_GUID EFI_HII_DATABASE_PROTOCOL_GUID = {
    0xEF9FC172, 0xA1B2, 0x4693, {0xB3, 0x27, 0x6D, 0x32, 0xFC, 0x41, 0x60, 0x42}};

// Opaque to callers: it is handed back to the protocol's functions, not dereferenced.
typedef VOID* EFI_HII_HANDLE;
// Ids are not stored beside the texts. A reader counts them while walking the blocks, starting at
// 1.
typedef UINT16 EFI_STRING_ID;
typedef CHAR16* EFI_STRING;

// Packages follow at offset 20 without padding. A list holding nothing but an END package has
// PackageLength 24: 20 for this header and 4 for the package's own.
struct EFI_HII_PACKAGE_LIST_HEADER {
  EFI_GUID PackageListGuid;
  UINT32 PackageLength;  // the whole list, this header included
};
static_assert(sizeof(EFI_HII_PACKAGE_LIST_HEADER) == 20);

// One UINT32 holding Length in bits 0-23 and Type in bits 24-31. Spelled as a word with
// accessors because bit-field layout is the compiler's choice, and this one is on the wire.
struct EFI_HII_PACKAGE_HEADER {
  UINT32 LengthAndType;

  // The length includes the 4-byte header itself, so adding it to a package's address gives the
  // next package. 0xDF000004 yields 4, a package with no body.
  constexpr UINT32 Length() const { return LengthAndType & 0x00FFFFFF; }
  // The shift leaves just the top byte, so no mask is needed: 0x04123456 >> 24 is 0x04.
  constexpr UINT8 Type() const { return static_cast<UINT8>(LengthAndType >> 24); }
};
static_assert(sizeof(EFI_HII_PACKAGE_HEADER) == 4);

// Inverse of the two accessors. A length above 0xFFFFFF loses its upper bits without an error,
// though the mask keeps them out of the type byte: 0x01000004 is stored as 4.
constexpr EFI_HII_PACKAGE_HEADER EfiHiiPackageHeader(UINT32 length, UINT8 type) {
  // The cast comes before the shift because a UINT8 would otherwise be promoted to signed int,
  // where 0xDF << 24 does not fit.
  return {(length & 0x00FFFFFF) | (static_cast<UINT32>(type) << 24)};
}
static_assert(EfiHiiPackageHeader(4, 0xDF).LengthAndType == 0xDF000004);
// Round trip with a length that uses all three bytes, so a mask or shift of the wrong width stops
// the build.
static_assert(EfiHiiPackageHeader(0x123456, 0x04).Length() == 0x123456);
static_assert(EfiHiiPackageHeader(0x123456, 0x04).Type() == 0x04);

// Package types.
inline constexpr UINT8 EFI_HII_PACKAGE_TYPE_ALL = 0x00;
// Packages of this type open with EFI_HII_GUID_PACKAGE_HDR, whose Guid tells what the rest holds.
inline constexpr UINT8 EFI_HII_PACKAGE_TYPE_GUID = 0x01;
inline constexpr UINT8 EFI_HII_PACKAGE_FORMS = 0x02;
inline constexpr UINT8 EFI_HII_PACKAGE_STRINGS = 0x04;
inline constexpr UINT8 EFI_HII_PACKAGE_FONTS = 0x05;
inline constexpr UINT8 EFI_HII_PACKAGE_IMAGES = 0x06;
inline constexpr UINT8 EFI_HII_PACKAGE_SIMPLE_FONTS = 0x07;
inline constexpr UINT8 EFI_HII_PACKAGE_DEVICE_PATH = 0x08;
inline constexpr UINT8 EFI_HII_PACKAGE_KEYBOARD_LAYOUT = 0x09;
inline constexpr UINT8 EFI_HII_PACKAGE_ANIMATIONS = 0x0A;
// Terminates a package list, so a walk over packages stops at this type.
inline constexpr UINT8 EFI_HII_PACKAGE_END = 0xDF;
// This and the next value are the inclusive bounds of a range, not two single types.
inline constexpr UINT8 EFI_HII_PACKAGE_TYPE_SYSTEM_BEGIN = 0xE0;
inline constexpr UINT8 EFI_HII_PACKAGE_TYPE_SYSTEM_END = 0xFF;

#pragma pack(push, 1)

struct EFI_HII_GUID_PACKAGE_HDR {
  EFI_HII_PACKAGE_HEADER Header;
  EFI_GUID Guid;
};
static_assert(sizeof(EFI_HII_GUID_PACKAGE_HDR) == 20);

// String package: this header, then the NUL-terminated ASCII RFC 4646 Language at offset 46,
// then the string blocks from StringInfoOffset on, ended by an EFI_HII_SIBT_END block.
struct EFI_HII_STRING_PACKAGE_HDR {
  EFI_HII_PACKAGE_HEADER Header;
  // With Language "en-US", five characters and a NUL, this is 46 + 6 = 52.
  UINT32 HdrSize;  // up to the string blocks, Language included
  // Counted from the start of the package, not from the end of this header.
  UINT32 StringInfoOffset;
  CHAR16 LanguageWindow[16];
  EFI_STRING_ID LanguageName;
};
static_assert(offsetof(EFI_HII_STRING_PACKAGE_HDR, HdrSize) == 4);
static_assert(offsetof(EFI_HII_STRING_PACKAGE_HDR, StringInfoOffset) == 8);
static_assert(offsetof(EFI_HII_STRING_PACKAGE_HDR, LanguageWindow) == 12);
static_assert(offsetof(EFI_HII_STRING_PACKAGE_HDR, LanguageName) == 44);
static_assert(sizeof(EFI_HII_STRING_PACKAGE_HDR) == 46);

// String block types. Each block starts with its type byte; string blocks assign the next
// string id(s), SKIP blocks advance the id, EXT blocks carry their own length.
inline constexpr UINT8 EFI_HII_SIBT_END = 0x00;
// The values from 0x10 to 0x17 encode the layout: bit 2 selects UCS-2 over SCSU, bit 1 adds a
// string count and bit 0 a font identifier. 0x17 therefore has all three.
inline constexpr UINT8 EFI_HII_SIBT_STRING_SCSU = 0x10;
inline constexpr UINT8 EFI_HII_SIBT_STRING_SCSU_FONT = 0x11;
inline constexpr UINT8 EFI_HII_SIBT_STRINGS_SCSU = 0x12;
inline constexpr UINT8 EFI_HII_SIBT_STRINGS_SCSU_FONT = 0x13;
inline constexpr UINT8 EFI_HII_SIBT_STRING_UCS2 = 0x14;
inline constexpr UINT8 EFI_HII_SIBT_STRING_UCS2_FONT = 0x15;
inline constexpr UINT8 EFI_HII_SIBT_STRINGS_UCS2 = 0x16;
inline constexpr UINT8 EFI_HII_SIBT_STRINGS_UCS2_FONT = 0x17;
inline constexpr UINT8 EFI_HII_SIBT_DUPLICATE = 0x20;
// SKIP2 has the lower value although its count is the wider one; the digit in the name is the
// count's size in bytes.
inline constexpr UINT8 EFI_HII_SIBT_SKIP2 = 0x21;
inline constexpr UINT8 EFI_HII_SIBT_SKIP1 = 0x22;
inline constexpr UINT8 EFI_HII_SIBT_EXT1 = 0x30;
inline constexpr UINT8 EFI_HII_SIBT_EXT2 = 0x31;
inline constexpr UINT8 EFI_HII_SIBT_EXT4 = 0x32;
// A second-level type: it stands in BlockType2, while the first byte of such a block is
// EFI_HII_SIBT_EXT2.
inline constexpr UINT8 EFI_HII_SIBT_FONT = 0x40;

// The byte that string blocks share. A parser reads this much first, then picks the full record by
// BlockType.
struct EFI_HII_STRING_BLOCK {
  UINT8 BlockType;
};

// Followed by the NUL-terminated SCSU text (UINT8 units).
struct EFI_HII_SIBT_STRING_SCSU_BLOCK {
  EFI_HII_STRING_BLOCK Header;
};
// The text begins at offset 2, one byte later than in the block without a font.
struct EFI_HII_SIBT_STRING_SCSU_FONT_BLOCK {
  EFI_HII_STRING_BLOCK Header;
  UINT8 FontIdentifier;
};
// Followed by StringCount NUL-terminated SCSU texts.
struct EFI_HII_SIBT_STRINGS_SCSU_BLOCK {
  EFI_HII_STRING_BLOCK Header;
  UINT16 StringCount;
};
// FontIdentifier pushes StringCount to offset 2, while the block without a font has it at the odd
// offset 1. The two records are not interchangeable.
struct EFI_HII_SIBT_STRINGS_SCSU_FONT_BLOCK {
  EFI_HII_STRING_BLOCK Header;
  UINT8 FontIdentifier;
  UINT16 StringCount;
};
static_assert(sizeof(EFI_HII_SIBT_STRINGS_SCSU_FONT_BLOCK) == 4);

// Followed by the NUL-terminated UCS-2 text, unaligned.
struct EFI_HII_SIBT_STRING_UCS2_BLOCK {
  EFI_HII_STRING_BLOCK Header;
};
struct EFI_HII_SIBT_STRING_UCS2_FONT_BLOCK {
  EFI_HII_STRING_BLOCK Header;
  UINT8 FontIdentifier;
};
// Followed by StringCount NUL-terminated UCS-2 texts.
struct EFI_HII_SIBT_STRINGS_UCS2_BLOCK {
  EFI_HII_STRING_BLOCK Header;
  UINT16 StringCount;
};
struct EFI_HII_SIBT_STRINGS_UCS2_FONT_BLOCK {
  EFI_HII_STRING_BLOCK Header;
  UINT8 FontIdentifier;
  UINT16 StringCount;
};
// Unpacked, StringCount would move to offset 2 and the size to 4, so the first text would be read
// one byte late.
static_assert(sizeof(EFI_HII_SIBT_STRINGS_UCS2_BLOCK) == 3);
static_assert(sizeof(EFI_HII_SIBT_STRINGS_UCS2_FONT_BLOCK) == 4);

// Has no tail: the next id gets the text of the string that StringId names, without storing it
// again.
struct EFI_HII_SIBT_DUPLICATE_BLOCK {
  EFI_HII_STRING_BLOCK Header;
  EFI_STRING_ID StringId;
};
// Leaves a gap in the numbering. If the next id is 5 and SkipCount is 3, the following string gets
// id 8.
struct EFI_HII_SIBT_SKIP1_BLOCK {
  EFI_HII_STRING_BLOCK Header;
  UINT8 SkipCount;
};
// Same effect with a 16-bit count, for gaps above 255.
struct EFI_HII_SIBT_SKIP2_BLOCK {
  EFI_HII_STRING_BLOCK Header;
  UINT16 SkipCount;
};
static_assert(sizeof(EFI_HII_SIBT_DUPLICATE_BLOCK) == 3);
static_assert(sizeof(EFI_HII_SIBT_SKIP2_BLOCK) == 3);

// Extended blocks: Length counts the whole block, this header included.
struct EFI_HII_SIBT_EXT1_BLOCK {
  EFI_HII_STRING_BLOCK Header;
  // A reader that does not know this type can still step over the block by its Length.
  UINT8 BlockType2;
  UINT8 Length;
};
struct EFI_HII_SIBT_EXT2_BLOCK {
  EFI_HII_STRING_BLOCK Header;
  UINT8 BlockType2;
  UINT16 Length;
};
struct EFI_HII_SIBT_EXT4_BLOCK {
  EFI_HII_STRING_BLOCK Header;
  UINT8 BlockType2;
  UINT32 Length;
};
static_assert(sizeof(EFI_HII_SIBT_EXT1_BLOCK) == 3);
static_assert(sizeof(EFI_HII_SIBT_EXT2_BLOCK) == 4);
static_assert(sizeof(EFI_HII_SIBT_EXT4_BLOCK) == 6);

// Flags to be combined with OR: bold italic is 0x00000003. NORMAL is the absence of flags, so it
// has to be tested by comparing with 0, not with a mask.
typedef UINT32 EFI_HII_FONT_STYLE;
inline constexpr EFI_HII_FONT_STYLE EFI_HII_FONT_STYLE_NORMAL = 0x00000000;
inline constexpr EFI_HII_FONT_STYLE EFI_HII_FONT_STYLE_BOLD = 0x00000001;
inline constexpr EFI_HII_FONT_STYLE EFI_HII_FONT_STYLE_ITALIC = 0x00000002;
inline constexpr EFI_HII_FONT_STYLE EFI_HII_FONT_STYLE_EMBOSS = 0x00010000;
inline constexpr EFI_HII_FONT_STYLE EFI_HII_FONT_STYLE_OUTLINE = 0x00020000;
inline constexpr EFI_HII_FONT_STYLE EFI_HII_FONT_STYLE_SHADOW = 0x00040000;
inline constexpr EFI_HII_FONT_STYLE EFI_HII_FONT_STYLE_UNDERLINE = 0x00080000;
inline constexpr EFI_HII_FONT_STYLE EFI_HII_FONT_STYLE_DBL_UNDER = 0x00100000;

// An EXT2 block with BlockType2 EFI_HII_SIBT_FONT, followed by the NUL-terminated UCS-2 FontName.
struct EFI_HII_SIBT_FONT_BLOCK {
  // Header.Length has to cover FontName as well: a four-character name gives 11 + 2 * 5 = 21.
  EFI_HII_SIBT_EXT2_BLOCK Header;
  // The number by which FontIdentifier in the font variants of the string blocks refers to this
  // font.
  UINT8 FontId;
  UINT16 FontSize;
  EFI_HII_FONT_STYLE FontStyle;
};
// 4 bytes of header, 1 of FontId and 2 of FontSize put this UINT32 at the unaligned offset 7.
static_assert(offsetof(EFI_HII_SIBT_FONT_BLOCK, FontStyle) == 7);
static_assert(sizeof(EFI_HII_SIBT_FONT_BLOCK) == 11);

// Followed by DescriptorCount key descriptors and the layout's description strings.
struct EFI_HII_KEYBOARD_LAYOUT {
  UINT16 LayoutLength;
  EFI_GUID Guid;
  UINT32 LayoutDescriptorStringOffset;
  UINT8 DescriptorCount;
};
// 2 + 16 + 4 + 1 bytes; the key descriptors begin right there, at an odd offset.
static_assert(sizeof(EFI_HII_KEYBOARD_LAYOUT) == 23);

#pragma pack(pop)

// Which package events a notification is registered for.
typedef UINTN EFI_HII_DATABASE_NOTIFY_TYPE;
inline constexpr EFI_HII_DATABASE_NOTIFY_TYPE EFI_HII_DATABASE_NOTIFY_NEW_PACK = 0x00000001;
inline constexpr EFI_HII_DATABASE_NOTIFY_TYPE EFI_HII_DATABASE_NOTIFY_REMOVE_PACK = 0x00000002;
inline constexpr EFI_HII_DATABASE_NOTIFY_TYPE EFI_HII_DATABASE_NOTIFY_EXPORT_PACK = 0x00000004;
inline constexpr EFI_HII_DATABASE_NOTIFY_TYPE EFI_HII_DATABASE_NOTIFY_ADD_PACK = 0x00000008;

// Declared ahead because the function types take a pointer to the very table that is built from
// them.
struct EFI_HII_DATABASE_PROTOCOL;

// The callback gets neither This nor a context pointer, so a handler registered more than once has
// to tell events apart by these arguments.
typedef EFI_STATUS(EFIAPI* EFI_HII_DATABASE_NOTIFY)(UINT8 PackageType, const EFI_GUID* PackageGuid,
                                                    const EFI_HII_PACKAGE_HEADER* Package, EFI_HII_HANDLE Handle,
                                                    EFI_HII_DATABASE_NOTIFY_TYPE NotifyType);

typedef EFI_STATUS(EFIAPI* EFI_HII_DATABASE_NEW_PACK)(const EFI_HII_DATABASE_PROTOCOL* This,
                                                      const EFI_HII_PACKAGE_LIST_HEADER* PackageList,
                                                      EFI_HANDLE DriverHandle, EFI_HII_HANDLE* Handle);
typedef EFI_STATUS(EFIAPI* EFI_HII_DATABASE_REMOVE_PACK)(const EFI_HII_DATABASE_PROTOCOL* This, EFI_HII_HANDLE Handle);
typedef EFI_STATUS(EFIAPI* EFI_HII_DATABASE_UPDATE_PACK)(const EFI_HII_DATABASE_PROTOCOL* This, EFI_HII_HANDLE Handle,
                                                         const EFI_HII_PACKAGE_LIST_HEADER* PackageList);
// HandleBufferLength goes both ways and counts bytes, not handles. A buffer that is too small
// gives EFI_BUFFER_TOO_SMALL and the needed size, so callers usually call twice.
typedef EFI_STATUS(EFIAPI* EFI_HII_DATABASE_LIST_PACKS)(const EFI_HII_DATABASE_PROTOCOL* This, UINT8 PackageType,
                                                        const EFI_GUID* PackageGuid, UINTN* HandleBufferLength,
                                                        EFI_HII_HANDLE* Handle);
typedef EFI_STATUS(EFIAPI* EFI_HII_DATABASE_EXPORT_PACKS)(const EFI_HII_DATABASE_PROTOCOL* This, EFI_HII_HANDLE Handle,
                                                          UINTN* BufferSize, EFI_HII_PACKAGE_LIST_HEADER* Buffer);
// NotifyHandle receives the value that UnregisterPackageNotify takes, so a caller that wants to
// stop the notifications has to keep it.
typedef EFI_STATUS(EFIAPI* EFI_HII_DATABASE_REGISTER_NOTIFY)(const EFI_HII_DATABASE_PROTOCOL* This, UINT8 PackageType,
                                                             const EFI_GUID* PackageGuid,
                                                             EFI_HII_DATABASE_NOTIFY PackageNotifyFn,
                                                             EFI_HII_DATABASE_NOTIFY_TYPE NotifyType,
                                                             EFI_HANDLE* NotifyHandle);
typedef EFI_STATUS(EFIAPI* EFI_HII_DATABASE_UNREGISTER_NOTIFY)(const EFI_HII_DATABASE_PROTOCOL* This,
                                                               EFI_HANDLE NotificationHandle);
// The length is a UINT16 here, unlike the UINTN sizes of the package functions, so a UINTN
// variable cannot be passed by address.
typedef EFI_STATUS(EFIAPI* EFI_HII_FIND_KEYBOARD_LAYOUTS)(const EFI_HII_DATABASE_PROTOCOL* This,
                                                          UINT16* KeyGuidBufferLength, EFI_GUID* KeyGuidBuffer);
typedef EFI_STATUS(EFIAPI* EFI_HII_GET_KEYBOARD_LAYOUT)(const EFI_HII_DATABASE_PROTOCOL* This, const EFI_GUID* KeyGuid,
                                                        UINT16* KeyboardLayoutLength,
                                                        EFI_HII_KEYBOARD_LAYOUT* KeyboardLayout);
typedef EFI_STATUS(EFIAPI* EFI_HII_SET_KEYBOARD_LAYOUT)(const EFI_HII_DATABASE_PROTOCOL* This, const EFI_GUID* KeyGuid);
typedef EFI_STATUS(EFIAPI* EFI_HII_DATABASE_GET_PACK_HANDLE)(const EFI_HII_DATABASE_PROTOCOL* This,
                                                             EFI_HII_HANDLE PackageListHandle,
                                                             EFI_HANDLE* DriverHandle);

// The member order is the binary interface: callers reach functions by offset, so moving one
// member would make them call another.
struct EFI_HII_DATABASE_PROTOCOL {
  EFI_HII_DATABASE_NEW_PACK NewPackageList;
  EFI_HII_DATABASE_REMOVE_PACK RemovePackageList;
  EFI_HII_DATABASE_UPDATE_PACK UpdatePackageList;
  EFI_HII_DATABASE_LIST_PACKS ListPackageLists;
  EFI_HII_DATABASE_EXPORT_PACKS ExportPackageLists;
  EFI_HII_DATABASE_REGISTER_NOTIFY RegisterPackageNotify;
  EFI_HII_DATABASE_UNREGISTER_NOTIFY UnregisterPackageNotify;
  EFI_HII_FIND_KEYBOARD_LAYOUTS FindKeyboardLayouts;
  EFI_HII_GET_KEYBOARD_LAYOUT GetKeyboardLayout;
  EFI_HII_SET_KEYBOARD_LAYOUT SetKeyboardLayout;
  EFI_HII_DATABASE_GET_PACK_HANDLE GetPackageListHandle;
};
static_assert(offsetof(EFI_HII_DATABASE_PROTOCOL, NewPackageList) == 0x00);
// Ten 8-byte pointers come before it, 10 * 8 = 0x50.
static_assert(offsetof(EFI_HII_DATABASE_PROTOCOL, GetPackageListHandle) == 0x50);
static_assert(sizeof(EFI_HII_DATABASE_PROTOCOL) == 0x58);

template <>
struct ProtocolGuid<EFI_HII_DATABASE_PROTOCOL> {
  static constexpr const EFI_GUID& value = EFI_HII_DATABASE_PROTOCOL_GUID;
};
