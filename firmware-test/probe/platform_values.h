// What the probe's platform installs for the driver, from the table of shared values
// (docs/shared-values.toml, through the generated shared_values.h) rather than from the driver's
// headers: a constant the driver gets wrong must meet a platform that has it right. What the
// table does not hold is written here from the published UEFI and PI definitions and the
// platform's own interface descriptions. The flash places are those of
// firmware-test/platform/flash-layout.toml.
#pragma once

#include "platform/guid.h"
#include "shared_values.h"

namespace fwtest::platform {

namespace sv = shared_values;

// Configuration table and protocols.
inline constexpr const EFI_GUID& kHobListTable = sv::EFI_HOB_LIST_GUID;
inline constexpr const EFI_GUID& kPcdProtocol = sv::EFI_PCD_PROTOCOL_GUID;
inline constexpr const EFI_GUID& kHashProtocol = sv::EFI_HASH_PROTOCOL_GUID;
inline constexpr const EFI_GUID& kSha256Algorithm = sv::EFI_HASH_ALGORITHM_SHA256_GUID;
inline constexpr const EFI_GUID& kHiiDatabaseProtocol = sv::EFI_HII_DATABASE_PROTOCOL_GUID;
inline constexpr const EFI_GUID& kHiiStringProtocol = sv::EFI_HII_STRING_PROTOCOL_GUID;

// HOBs: the hand-off table that opens every list, a GUID extension HOB and the end of the list.
inline constexpr UINT16 kHobHandoff = 0x0001;
inline constexpr UINT16 kHobGuidExtension = sv::EFI_HOB_TYPE_GUID_EXTENSION;
inline constexpr UINT16 kHobEnd = sv::EFI_HOB_TYPE_END_OF_HOB_LIST;
inline constexpr UINT32 kHandoffTableVersion = 0x0009;
// A HOB of the platform's own that a reader of the list has to step over.
inline constexpr EFI_GUID kPlatformHob = {0x6F1D52C4, 0x0E39, 0x4B8A, {0x92, 0x5C, 0x3D, 0x17, 0xA0, 0x64, 0xB2, 0x11}};

// HII package lists as the string protocol reads them.
inline constexpr UINT8 kPackageTypeStrings = sv::EFI_HII_PACKAGE_STRINGS;
inline constexpr UINT8 kPackageTypeEnd = sv::EFI_HII_PACKAGE_END;
inline constexpr UINTN kPackageListHeaderBytes = sv::EFI_HII_PACKAGE_LIST_HEADER::kSize;  // GUID, then the length
inline constexpr UINTN kStringHeaderSizeOffset = 4;  // HdrSize, then StringInfoOffset
inline constexpr UINTN kStringInfoOffsetOffset = 8;
inline constexpr UINTN kStringLanguageOffset = 46;  // after the window and the language name id
inline constexpr UINT8 kBlockEnd = sv::EFI_HII_SIBT_END;
inline constexpr UINT8 kBlockStringUcs2 = sv::EFI_HII_SIBT_STRING_UCS2;
inline constexpr UINT8 kBlockSkip2 = sv::EFI_HII_SIBT_SKIP2;
inline constexpr UINT8 kBlockSkip1 = 0x22;
// The driver's package list.
inline constexpr const EFI_GUID& kDriverPackageList = sv::StringPackageListGuid;

// The system flash: QEMU's parallel flash with the Intel command set, 2 MiB ending at 4 GiB.
// U-Boot's ROM takes its upper half; the platform's flash contents are the lower half.
inline constexpr UINT64 kFlashBase = 0xFFE00000;
inline constexpr UINT64 kFlashMapAddress = kFlashBase;
inline constexpr UINT32 kFlashSectorBytes = 0x1000;
inline constexpr UINT32 kFlashSectors = 0x200;
// Four letters as the little-endian word a table stores them in.
constexpr UINT32 SignatureWord(const char* letters) {
  UINT32 word = 0;
  for (UINTN i = 0; i < 4; ++i) word |= UINT32{static_cast<UINT8>(letters[i])} << (8 * i);
  return word;
}

// The flash map's header and entry fields.
inline constexpr UINT32 kFlashMapSignature = SignatureWord(sv::FlashMapSignature);
inline constexpr UINTN kMapHeaderBytes = sv::FlashMapHeader::kSize;
inline constexpr UINTN kMapLengthOffset = sv::FlashMapHeader::MapLength.offset;
inline constexpr UINTN kMapEntryOffsetOffset = sv::FlashMapHeader::EntryOffset.offset;
inline constexpr UINTN kMapEntrySizeOffset = sv::FlashMapHeader::EntrySize.offset;
inline constexpr UINTN kMapHashTypeOffset = sv::FlashMapHeader::HashType.offset;
inline constexpr UINTN kMapFlashBaseOffset = sv::FlashMapHeader::FlashBase.offset;
inline constexpr UINTN kEntryRegionOffset = sv::FlashMapEntry::RegionOffset.offset;
inline constexpr UINTN kEntryRegionSize = sv::FlashMapEntry::RegionSize.offset;
inline constexpr UINTN kEntryAttributes = sv::FlashMapEntry::RegionAttributes.offset;
inline constexpr UINTN kEntryDigest = sv::FlashMapEntry::RegionDigest.offset;
inline constexpr UINT8 kHashSha256 = sv::FlashMapHashSha256;
inline constexpr UINT32 kUnverifiedRegion = sv::RegionAttributeUnverified;

struct FlashRegion {
  const char* name;
  EFI_GUID type;
  UINT64 offset;  // from kFlashBase
  UINT64 size;
};
inline constexpr FlashRegion kDataRegion = {"data region", sv::DataRegionGuid, 0x1000, 0x1000};
// SKU 0, key 0xFFFF: the board's firmware volume on every SKU.
inline constexpr FlashRegion kBoardRegion = {"board volume", sv::BoardRegionGuid, 0x2000, 0x1000};
inline constexpr FlashRegion kFirmwareInfoRegion = {"firmware information region", sv::FirmwareInfoRegionGuid, 0x3000,
                                                    0x1000};
inline constexpr FlashRegion kFlashRegions[] = {kDataRegion, kBoardRegion, kFirmwareInfoRegion};

// The identification texts of the firmware information region and the strings they become.
struct FirmwareInfoText {
  UINT16 string_id;
  UINTN offset;  // from the region's start
};
inline constexpr FirmwareInfoText kFirmwareInfoTexts[] = {
    {sv::FirmwareVersionStringId, sv::FirmwareInfoRegion::FirstIdText.offset},
    {sv::SecondIdentificationStringId, sv::FirmwareInfoRegion::SecondIdText.offset},
    {sv::ThirdIdentificationStringId, sv::FirmwareInfoRegion::ThirdIdText.offset}};

// The flash parts the platform may carry, as its PCD describes them.
inline constexpr UINT8 kParallelOneCycle = sv::FlashInterfaceParallelOneCycle;
inline constexpr UINT8 kSpiPart = sv::FlashInterfaceSpi;
// QEMU's flash answers a 16-bit read in identification mode with id0 in the high byte and id1
// in the low one; run.sh gives it id0 0x89 (Intel) and id1 0x18.
inline constexpr UINT16 kSystemFlashId = 0x8918;
inline constexpr UINT64 kIdAddress = kFlashBase;

// A little-endian field of a value.
constexpr void PutField(UINT8* bytes, sv::Field field, UINT64 value) {
  for (UINTN i = 0; i < field.size; ++i) bytes[field.offset + i] = static_cast<UINT8>(value >> (8 * i));
}

struct DeviceInfo {
  UINT8 bytes[sv::FlashDeviceInfoRecord::kSize];
};
// Interface type, device ID, block size in 256-byte units and block count.
constexpr DeviceInfo PartInfo(UINT8 type, UINT32 id, UINT16 block_units, UINT16 blocks) {
  namespace record = sv::FlashDeviceInfoRecord;
  DeviceInfo info{};
  PutField(info.bytes, record::InterfaceType, type);
  PutField(info.bytes, record::DeviceId, id);
  PutField(info.bytes, record::BlockSize, block_units);
  PutField(info.bytes, record::BlockCount, blocks);
  return info;
}

// As long as an SPI part's parameters, whose last field ends the value.
struct InterfaceParams {
  UINT8 bytes[sv::SpiFlashInterfaceParams::Value2.offset + sv::SpiFlashInterfaceParams::Value2.size];
};
// A parallel part: where its ID is read and, for the one-cycle sequence, where commands go.
constexpr InterfaceParams MappedParams(UINT64 id_address) {
  InterfaceParams params{};
  PutField(params.bytes, sv::MappedFlashInterfaceParams::IdAddress, id_address);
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
inline constexpr const EFI_GUID& kDeviceInfoSpace = *sv::FlashDeviceInfo.space;
inline constexpr const EFI_GUID& kInterfaceParamsSpace = *sv::FlashInterfaceParams.space;
inline constexpr const EFI_GUID& kDeviceField1Space = *sv::DeviceField1.space;
inline constexpr const EFI_GUID& kDeviceField2Space = *sv::DeviceField2.space;
// In the device information space: the part chosen, and the generic SPI part found by SFDP.
inline constexpr UINTN kSelectedPartToken = sv::SelectedTokenNumber.number;
inline constexpr UINTN kGenericSpiToken = sv::SfdpDeviceId.number;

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
    kGenericSpiToken,  "generic SPI part", PartInfo(kSpiPart, sv::SfdpIdentified, 16, 4096), {},
    FieldText("SFDP"), FieldText("spi 0")};
// In the order the PCD lists them; the two special tokens sit among the candidates.
inline constexpr const FlashCandidate* kFlashCandidates[] = {&kSpiCandidate, &kGenericSpiCandidate,
                                                             &kOtherParallelCandidate, &kSystemFlashCandidate};

// Further PCD tokens: the flash map's address, the S3 boot script records' addresses and the
// BIOS region's mapped base that an SPI controller would give.
inline constexpr const EFI_GUID& kFlashMapSpace = *sv::FlashMapAddress.space;
inline constexpr UINTN kFlashMapToken = sv::FlashMapAddress.number;
inline constexpr const EFI_GUID& kBootScriptSpace = *sv::DxeBootScriptRecordAddress.space;
inline constexpr UINTN kBootScriptRecordToken = sv::DxeBootScriptRecordAddress.number;
inline constexpr UINTN kSmmBootScriptRecordToken = sv::SmmBootScriptRecordAddress.number;
inline constexpr UINTN kBootScriptRecordBytes = sv::BootScriptRecord::kSize;
inline constexpr const EFI_GUID& kBiosMappingSpace = *sv::BiosMappedBase.space;
inline constexpr UINTN kBiosMappedBaseToken = sv::BiosMappedBase.number;

// Post codes: the index/data pair's index that keeps the last code, and the code of an SPI probe.
inline constexpr UINT16 kCmosIndexPort = sv::CmosIndexPort.port;
inline constexpr UINT16 kCmosDataPort = sv::CmosDataPort.port;
inline constexpr UINT8 kPostCodeCmosIndex = sv::PostCodeCmosIndex;
inline constexpr UINT8 kSpiProbePostCode = sv::FlashProbePostCode;

}  // namespace fwtest::platform
