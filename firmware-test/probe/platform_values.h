// What the probe's platform installs for the driver, written here from the published UEFI and PI
// definitions and the platform's own interface descriptions rather than taken from the driver's
// headers: a constant the driver gets wrong must meet a platform that has it right. The flash
// places are those of firmware-test/platform/flash-layout.toml.
#pragma once

#include "platform/guid.h"

namespace fwtest::platform {

// Configuration table and protocols.
inline constexpr EFI_GUID kHobListTable = {
    0x7739F24C, 0x93D7, 0x11D4, {0x9A, 0x3A, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0x4D}};
inline constexpr EFI_GUID kPcdProtocol = {0x13A3F0F6, 0x264A, 0x3EF0, {0xF2, 0xE0, 0xDE, 0xC5, 0x12, 0x34, 0x2F, 0x34}};
inline constexpr EFI_GUID kHashProtocol = {
    0xC5184932, 0xDBA5, 0x46DB, {0xA5, 0xBA, 0xCC, 0x0B, 0xDA, 0x9C, 0x14, 0x35}};
inline constexpr EFI_GUID kSha256Algorithm = {
    0x51AA59DE, 0xFDF2, 0x4EA3, {0xBC, 0x63, 0x87, 0x5F, 0xB7, 0x84, 0x2E, 0xE9}};
inline constexpr EFI_GUID kHiiDatabaseProtocol = {
    0xEF9FC172, 0xA1B2, 0x4693, {0xB3, 0x27, 0x6D, 0x32, 0xFC, 0x41, 0x60, 0x42}};
inline constexpr EFI_GUID kHiiStringProtocol = {
    0x0FD96974, 0x23AA, 0x4CDC, {0xB9, 0xCB, 0x98, 0xD1, 0x77, 0x50, 0x32, 0x2A}};

// HOBs: the hand-off table that opens every list, a GUID extension HOB and the end of the list.
inline constexpr UINT16 kHobHandoff = 0x0001;
inline constexpr UINT16 kHobGuidExtension = 0x0004;
inline constexpr UINT16 kHobEnd = 0xFFFF;
inline constexpr UINT32 kHandoffTableVersion = 0x0009;
// A HOB of the platform's own that a reader of the list has to step over.
inline constexpr EFI_GUID kPlatformHob = {0x6F1D52C4, 0x0E39, 0x4B8A, {0x92, 0x5C, 0x3D, 0x17, 0xA0, 0x64, 0xB2, 0x11}};

// HII package lists as the string protocol reads them.
inline constexpr UINT8 kPackageTypeStrings = 0x04;
inline constexpr UINT8 kPackageTypeEnd = 0xDF;
inline constexpr UINTN kPackageListHeaderBytes = 20;  // GUID, then the list's length
inline constexpr UINTN kStringHeaderSizeOffset = 4;   // HdrSize, then StringInfoOffset
inline constexpr UINTN kStringInfoOffsetOffset = 8;
inline constexpr UINTN kStringLanguageOffset = 46;  // after the window and the language name id
inline constexpr UINT8 kBlockEnd = 0x00;
inline constexpr UINT8 kBlockStringUcs2 = 0x14;
inline constexpr UINT8 kBlockSkip2 = 0x21;
inline constexpr UINT8 kBlockSkip1 = 0x22;
// The driver's package list.
inline constexpr EFI_GUID kDriverPackageList = {
    0x3B4D9B23, 0x95AC, 0x44F6, {0x9F, 0xCD, 0x0E, 0x95, 0x94, 0x58, 0x6C, 0x72}};

// The system flash: QEMU's parallel flash with the Intel command set, 2 MiB ending at 4 GiB.
// U-Boot's ROM takes its upper half; the platform's flash contents are the lower half.
inline constexpr UINT64 kFlashBase = 0xFFE00000;
inline constexpr UINT64 kFlashMapAddress = kFlashBase;
inline constexpr UINT32 kFlashSectorBytes = 0x1000;
inline constexpr UINT32 kFlashSectors = 0x200;
// The flash map's header and entry fields.
inline constexpr UINT32 kFlashMapSignature = 0x4D444648;  // "HFDM"
inline constexpr UINTN kMapHeaderBytes = 28;
inline constexpr UINTN kMapLengthOffset = 0x04;
inline constexpr UINTN kMapEntryOffsetOffset = 0x08;
inline constexpr UINTN kMapEntrySizeOffset = 0x0C;
inline constexpr UINTN kMapHashTypeOffset = 0x10;
inline constexpr UINTN kMapFlashBaseOffset = 0x14;
inline constexpr UINTN kEntryRegionOffset = 0x20;
inline constexpr UINTN kEntryRegionSize = 0x28;
inline constexpr UINTN kEntryAttributes = 0x30;
inline constexpr UINTN kEntryDigest = 0x34;
inline constexpr UINT8 kHashSha256 = 0;
inline constexpr UINT32 kUnverifiedRegion = 0x1;

struct FlashRegion {
  const char* name;
  EFI_GUID type;
  UINT64 offset;  // from kFlashBase
  UINT64 size;
};
inline constexpr FlashRegion kDataRegion = {
    "data region", {0xD9DDACA2, 0x0816, 0x48F3, {0xAD, 0xED, 0x6B, 0x71, 0x65, 0x6B, 0x24, 0x8A}}, 0x1000, 0x1000};
// SKU 0, key 0xFFFF: the board's firmware volume on every SKU.
inline constexpr FlashRegion kBoardRegion = {
    "board volume", {0x773C5374, 0x81D1, 0x4D43, {0xB2, 0x93, 0xF3, 0xD7, 0x4F, 0x18, 0x1D, 0x6B}}, 0x2000, 0x1000};
inline constexpr FlashRegion kFirmwareInfoRegion = {
    "firmware information region",
    {0x32415DFC, 0xD106, 0x48C7, {0x9E, 0xB5, 0x80, 0x6C, 0x11, 0x4D, 0xD1, 0x07}},
    0x3000,
    0x1000};
inline constexpr FlashRegion kFlashRegions[] = {kDataRegion, kBoardRegion, kFirmwareInfoRegion};

// The identification texts of the firmware information region and the strings they become.
struct FirmwareInfoText {
  UINT16 string_id;
  UINTN offset;  // from the region's start
};
inline constexpr FirmwareInfoText kFirmwareInfoTexts[] = {{21, 14}, {22, 39}, {23, 65}};

// The flash parts the platform may carry, as its PCD describes them.
inline constexpr UINT8 kParallelOneCycle = 1;
inline constexpr UINT8 kSpiPart = 3;
// QEMU's flash answers a 16-bit read in identification mode with id0 in the high byte and id1
// in the low one; run.sh gives it id0 0x89 (Intel) and id1 0x18.
inline constexpr UINT16 kSystemFlashId = 0x8918;
inline constexpr UINT64 kIdAddress = kFlashBase;

struct DeviceInfo {
  UINT8 bytes[16];
};
// Interface type, device ID, block size in 256-byte units and block count.
constexpr DeviceInfo PartInfo(UINT8 type, UINT32 id, UINT16 block_units, UINT16 blocks) {
  DeviceInfo info{};
  info.bytes[0] = type;
  for (UINTN i = 0; i < 4; ++i) info.bytes[4 + i] = static_cast<UINT8>(id >> (8 * i));
  info.bytes[12] = static_cast<UINT8>(block_units);
  info.bytes[13] = static_cast<UINT8>(block_units >> 8);
  info.bytes[14] = static_cast<UINT8>(blocks);
  info.bytes[15] = static_cast<UINT8>(blocks >> 8);
  return info;
}

struct InterfaceParams {
  UINT8 bytes[0x28];
};
// A parallel part: where its ID is read and, for the one-cycle sequence, where commands go.
constexpr InterfaceParams MappedParams(UINT64 id_address) {
  InterfaceParams params{};
  for (UINTN i = 0; i < 8; ++i) params.bytes[4 + i] = static_cast<UINT8>(id_address >> (8 * i));
  return params;
}

struct DeviceField {
  UINT8 bytes[32];
};
constexpr DeviceField FieldText(const char* text) {
  DeviceField field{};
  for (UINTN i = 0; i < sizeof field.bytes && text[i] != '\0'; ++i) field.bytes[i] = static_cast<UINT8>(text[i]);
  return field;
}

struct FlashCandidate {
  UINTN token;
  const char* name;
  DeviceInfo info;
  InterfaceParams params;
  DeviceField field1;
  DeviceField field2;
};

// PCD token spaces of the flash parts, all keyed by the candidate's token.
inline constexpr EFI_GUID kDeviceInfoSpace = {
    0xCBDEF572, 0x719D, 0x426E, {0x8A, 0x43, 0x75, 0xAE, 0x91, 0x3C, 0xFF, 0xB2}};
inline constexpr EFI_GUID kInterfaceParamsSpace = {
    0xEC17A54E, 0xFEC1, 0x431B, {0xAD, 0x9C, 0xB4, 0xF0, 0xBC, 0x6E, 0x2E, 0x56}};
inline constexpr EFI_GUID kDeviceField1Space = {
    0x2F779836, 0x610C, 0x4615, {0xA4, 0x62, 0x54, 0xE7, 0x3E, 0xF1, 0x61, 0x92}};
inline constexpr EFI_GUID kDeviceField2Space = {
    0xE9A68F2A, 0x13F1, 0x4505, {0xB6, 0xA1, 0xE1, 0x82, 0x18, 0x8A, 0xC4, 0x9A}};
// In the device information space: the part chosen, and the generic SPI part found by SFDP.
inline constexpr UINTN kSelectedPartToken = 0x20000001;
inline constexpr UINTN kGenericSpiToken = 0x12345678;

inline constexpr FlashCandidate kSpiCandidate = {0x100, "SPI part",           PartInfo(kSpiPart, 0x00EF4018, 16, 4096),
                                                 {},    FieldText("W25Q128"), FieldText("spi 0")};
inline constexpr FlashCandidate kOtherParallelCandidate = {0x200,
                                                           "parallel part of another ID",
                                                           PartInfo(kParallelOneCycle, 0x8917, 16, kFlashSectors),
                                                           MappedParams(kIdAddress),
                                                           FieldText("28F160"),
                                                           FieldText("system flash")};
inline constexpr FlashCandidate kSystemFlashCandidate = {0x300,
                                                         "QEMU's parallel part",
                                                         PartInfo(kParallelOneCycle, kSystemFlashId, 16, kFlashSectors),
                                                         MappedParams(kIdAddress),
                                                         FieldText("28F320"),
                                                         FieldText("system flash")};
inline constexpr FlashCandidate kGenericSpiCandidate = {
    kGenericSpiToken,  "generic SPI part", PartInfo(kSpiPart, kGenericSpiToken, 16, 4096), {},
    FieldText("SFDP"), FieldText("spi 0")};
// In the order the PCD lists them; the two special tokens sit among the candidates.
inline constexpr const FlashCandidate* kFlashCandidates[] = {&kSpiCandidate, &kGenericSpiCandidate,
                                                             &kOtherParallelCandidate, &kSystemFlashCandidate};

// Further PCD tokens: the flash map's address, the S3 boot script records' addresses and the
// BIOS region's mapped base that an SPI controller would give.
inline constexpr EFI_GUID kFlashMapSpace = {
    0xC51F1883, 0xDF00, 0x4F6A, {0x08, 0xA0, 0x36, 0x9F, 0x60, 0x98, 0xFD, 0xAF}};
inline constexpr UINTN kFlashMapToken = 0x30000017;
inline constexpr EFI_GUID kBootScriptSpace = {
    0xA1AFF049, 0xFDEB, 0x442A, {0xB3, 0x20, 0x13, 0xAB, 0x4C, 0xB7, 0x2B, 0xBC}};
inline constexpr UINTN kBootScriptRecordToken = 0x30000;
inline constexpr UINTN kSmmBootScriptRecordToken = 0x30001;
inline constexpr UINTN kBootScriptRecordBytes = 24;
inline constexpr EFI_GUID kBiosMappingSpace = {
    0xFFD4675E, 0xFF47, 0x46D9, {0xAC, 0x24, 0x8B, 0x33, 0x1F, 0x93, 0x77, 0x37}};
inline constexpr UINTN kBiosMappedBaseToken = 0x00101026;

// Post codes: the index/data pair's index that keeps the last code, and the code of an SPI probe.
inline constexpr UINT8 kCmosIndexPort = 0x70;
inline constexpr UINT8 kCmosDataPort = 0x71;
inline constexpr UINT8 kPostCodeCmosIndex = 0x73;
inline constexpr UINT8 kSpiProbePostCode = 0x41;

}  // namespace fwtest::platform
