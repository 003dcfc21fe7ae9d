#include "sim/text/guid_text.h"

#include <cstdio>
#include <cstring>
#include <map>

#include "platform/hob.h"
#include "platform/protocols/device_path.h"
#include "platform/protocols/hash.h"
#include "platform/protocols/loaded_image.h"
#include "platform/protocols/smm_cpu_io2.h"
#include "platform/tables/boot_services.h"
#include "shared_values.h"

namespace sim {

// Compares the bytes as they lie in memory, which is enough for a map key but is not numeric
// order. On a little-endian host a Data1 of 0x100 is stored as 00 01 00 00 and sorts before a
// Data1 of 1, stored as 01 00 00 00. The fields fill the 16 bytes without padding, so equal GUIDs
// compare equal.
bool GuidLess::operator()(const EFI_GUID& a, const EFI_GUID& b) const { return std::memcmp(&a, &b, sizeof a) < 0; }

namespace {

namespace sv = shared_values;

std::map<EFI_GUID, std::string, GuidLess>& Names() {
  static std::map<EFI_GUID, std::string, GuidLess> names = {
      // What the driver shares with other firmware, from the table of shared values: a GUID the
      // driver gets wrong then shows unnamed.
      {sv::EFI_DEVICE_PATH_PROTOCOL_GUID, "DevicePath"},
      {sv::EFI_LOADED_IMAGE_PROTOCOL_GUID, "LoadedImage"},
      {sv::EFI_DRIVER_BINDING_PROTOCOL_GUID, "DriverBinding"},
      {sv::EFI_COMPONENT_NAME_PROTOCOL_GUID, "ComponentName"},
      {sv::EFI_COMPONENT_NAME2_PROTOCOL_GUID, "ComponentName2"},
      {sv::EFI_SIMPLE_TEXT_INPUT_PROTOCOL_GUID, "SimpleTextIn"},
      {sv::EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL_GUID, "SimpleTextOut"},
      {sv::EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID, "GraphicsOutput"},
      {sv::EFI_PCI_IO_PROTOCOL_GUID, "PciIo"},
      {sv::EFI_GLOBAL_VARIABLE, "GlobalVariable"},
      {sv::EFI_EVENT_GROUP_EXIT_BOOT_SERVICES, "ExitBootServicesGroup"},
      {sv::EFI_HII_DATABASE_PROTOCOL_GUID, "HiiDatabase"},
      {sv::EFI_HII_STRING_PROTOCOL_GUID, "HiiString"},
      {sv::EFI_HASH_PROTOCOL_GUID, "Hash"},
      {sv::EFI_HASH_ALGORITHM_SHA256_GUID, "HashAlgorithmSha256"},
      {sv::EFI_PCD_PROTOCOL_GUID, "Pcd"},
      {sv::EFI_DXE_SERVICES_TABLE_GUID, "DxeServicesTable"},
      {sv::EFI_HOB_LIST_GUID, "HobList"},
      {sv::TscFrequencyGuid, "TscFrequency"},
      {sv::PointerRegistryGuid, "PointerRegistry"},
      {sv::SharedListGuid, "SharedList"},
      {sv::SharedStateGuid, "SharedState"},
      {sv::WatchedProtocolGuid, "WatchedProtocol"},
      {sv::SpiAccessProtocolGuid, "SpiAccess"},
      {sv::DisplaySwitchProtocolGuid, "DisplaySwitch"},
      {sv::DebugCodeHobGuid, "DebugCodeHob"},
      {sv::DebugCodeVariableGuid, "DebugCodeVariable"},
      {sv::EFI_SMM_BASE2_PROTOCOL_GUID, "SmmBase2"},
      {sv::EFI_SMM_COMMUNICATION_PROTOCOL_GUID, "SmmCommunication"},
      {sv::EFI_DXE_SMM_READY_TO_LOCK_PROTOCOL_GUID, "DxeSmmReadyToLock"},
      {sv::EFI_SMM_READY_TO_LOCK_PROTOCOL_GUID, "SmmReadyToLock"},
      {sv::SmmRuntimePhaseNotifyGuid, "SmmExitBootServices"},
      {sv::SmmRuntimePhaseNotifyGuid2, "SmmLegacyBoot"},
      {sv::LockBoxCommGuid, "LockBoxCommunication"},
      {sv::BootScriptTokenSpaceGuid, "BootScriptTokenSpace"},
      {sv::FlashMapTokenSpaceGuid, "FlashMapTokenSpace"},
      {sv::FlashDeviceInfoTokenSpaceGuid, "FlashDeviceInfoTokenSpace"},
      {sv::FlashInterfaceParamsTokenSpaceGuid, "FlashInterfaceParamsTokenSpace"},
      {sv::DeviceField1TokenSpaceGuid, "DeviceField1TokenSpace"},
      {sv::DeviceField2TokenSpaceGuid, "DeviceField2TokenSpace"},
      {sv::BiosMappedBaseTokenSpaceGuid, "BiosMappedBaseTokenSpace"},
      {sv::DataRegionGuid, "DataRegion"},
      {sv::BoardRegionGuid, "BoardRegion"},
      {sv::FirmwareInfoRegionGuid, "FirmwareInfoRegion"},
      {sv::TableLockBoxGuid, "BootScriptTableLockBox"},
      {sv::TableAddressLockBoxGuid, "BootScriptTableAddressLockBox"},
      {sv::BootTimeScriptLockBoxGuid, "BootTimeScriptLockBox"},
      {sv::RecordLockBoxGuid, "BootScriptRecordLockBox"},
      {sv::SmmVariableGuid, "SmmVariable"},
      {sv::SkuQueryProtocolGuid, "SkuQuery"},
      // The tags a console multiplexer looks for on console controllers.
      {sv::ConInTagGuid, "ConInTag"},
      {sv::ConOutTagGuid, "ConOutTag"},
      {sv::ErrOutTagGuid, "ErrOutTag"},
      // UEFI and PI GUIDs the driver shares with no one, which the table therefore leaves out.
      {EFI_LOADED_IMAGE_DEVICE_PATH_PROTOCOL_GUID, "LoadedImageDevicePath"},
      {EFI_EVENT_GROUP_VIRTUAL_ADDRESS_CHANGE, "VirtualAddressChangeGroup"},
      {EFI_EVENT_GROUP_READY_TO_BOOT, "ReadyToBootGroup"},
      {EFI_EVENT_LEGACY_BOOT_GUID, "LegacyBootGroup"},
      {EFI_HASH_SERVICE_BINDING_PROTOCOL_GUID, "HashServiceBinding"},
      {EFI_HASH_ALGORITHM_SHA1_GUID, "HashAlgorithmSha1"},
      {EFI_HASH_ALGORITHM_SHA224_GUID, "HashAlgorithmSha224"},
      {EFI_HASH_ALGORITHM_SHA384_GUID, "HashAlgorithmSha384"},
      {EFI_HASH_ALGORITHM_SHA512_GUID, "HashAlgorithmSha512"},
      {EFI_HOB_MEMORY_ALLOC_STACK_GUID, "HobMemoryAllocStack"},
      {EFI_HOB_MEMORY_ALLOC_BSP_STORE_GUID, "HobMemoryAllocBspStore"},
      {EFI_HOB_MEMORY_ALLOC_MODULE_GUID, "HobMemoryAllocModule"},
      {EFI_SMM_CPU_IO2_PROTOCOL_GUID, "SmmCpuIo2"},
      {EFI_PC_ANSI_GUID, "PcAnsiTerminal"},
      {EFI_VT_100_GUID, "Vt100Terminal"},
      {EFI_VT_100_PLUS_GUID, "Vt100PlusTerminal"},
      {EFI_VT_UTF8_GUID, "VtUtf8Terminal"},
  };
  return names;
}

}  // namespace

std::string GuidText(const EFI_GUID& g) {
  // 32 hex digits, 4 hyphens and the terminating zero.
  char text[37];
  // The first three fields print as numbers, Data4 byte by byte in memory order, with its first
  // two bytes as a group of their own. ConInTag's GUID comes out as
  // D3B36F2B-D551-11D4-9A46-0090273FC14D.
  std::snprintf(text, sizeof text, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", g.Data1, g.Data2, g.Data3,
                g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return text;
}

std::string GuidName(const EFI_GUID& guid) {
  auto it = Names().find(guid);
  return it != Names().end() ? it->second : GuidText(guid);
}

// Matches the whole name, case included. The map does not keep names unique: if two GUIDs share
// one, the first in GuidLess order is returned.
std::optional<EFI_GUID> GuidNamed(std::string_view name) {
  for (const auto& [guid, known] : Names())
    if (known == name) return guid;
  return std::nullopt;
}

// Assignment through operator[] adds a new entry or replaces the name of a known GUID, built-in
// ones included. After a replacement GuidNamed no longer finds that GUID by its old name.
void RegisterGuidName(const EFI_GUID& guid, std::string name) { Names()[guid] = std::move(name); }

}  // namespace sim
