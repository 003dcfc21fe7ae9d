#include "sim/text/guid_text.h"

#include <cstdio>
#include <cstring>
#include <map>

#include "platform/boot_script.h"
#include "platform/debug_code.h"
#include "platform/hob.h"
#include "platform/protocols/component_name.h"
#include "platform/protocols/device_path.h"
#include "platform/protocols/display_switch.h"
#include "platform/protocols/driver_binding.h"
#include "platform/protocols/graphics_output.h"
#include "platform/protocols/hash.h"
#include "platform/protocols/hii_string.h"
#include "platform/protocols/loaded_image.h"
#include "platform/protocols/pcd.h"
#include "platform/protocols/pci_io.h"
#include "platform/protocols/pointer_registry.h"
#include "platform/protocols/shared_interfaces.h"
#include "platform/protocols/simple_text_in.h"
#include "platform/protocols/simple_text_out.h"
#include "platform/protocols/sku_query.h"
#include "platform/protocols/smm_base2.h"
#include "platform/protocols/smm_communication.h"
#include "platform/protocols/smm_ready_to_lock.h"
#include "platform/protocols/smm_runtime_phase.h"
#include "platform/protocols/smm_variable.h"
#include "platform/protocols/spi_access.h"
#include "platform/smm_lock_box.h"
#include "platform/tables/boot_services.h"
#include "platform/tables/dxe_services.h"
#include "platform/tables/tsc_frequency.h"

namespace sim {

bool GuidLess::operator()(const EFI_GUID& a, const EFI_GUID& b) const { return std::memcmp(&a, &b, sizeof a) < 0; }

namespace {

std::map<EFI_GUID, std::string, GuidLess>& Names() {
  static std::map<EFI_GUID, std::string, GuidLess> names = {
      {EFI_DEVICE_PATH_PROTOCOL_GUID, "DevicePath"},
      {EFI_LOADED_IMAGE_PROTOCOL_GUID, "LoadedImage"},
      {EFI_LOADED_IMAGE_DEVICE_PATH_PROTOCOL_GUID, "LoadedImageDevicePath"},
      {EFI_DRIVER_BINDING_PROTOCOL_GUID, "DriverBinding"},
      {EFI_COMPONENT_NAME_PROTOCOL_GUID, "ComponentName"},
      {EFI_COMPONENT_NAME2_PROTOCOL_GUID, "ComponentName2"},
      {EFI_SIMPLE_TEXT_INPUT_PROTOCOL_GUID, "SimpleTextIn"},
      {EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL_GUID, "SimpleTextOut"},
      {EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID, "GraphicsOutput"},
      {EFI_PCI_IO_PROTOCOL_GUID, "PciIo"},
      {EFI_GLOBAL_VARIABLE, "GlobalVariable"},
      {EFI_EVENT_GROUP_EXIT_BOOT_SERVICES, "ExitBootServicesGroup"},
      {EFI_EVENT_GROUP_VIRTUAL_ADDRESS_CHANGE, "VirtualAddressChangeGroup"},
      {EFI_EVENT_GROUP_READY_TO_BOOT, "ReadyToBootGroup"},
      {EFI_EVENT_LEGACY_BOOT_GUID, "LegacyBootGroup"},
      {EFI_HII_DATABASE_PROTOCOL_GUID, "HiiDatabase"},
      {EFI_HII_STRING_PROTOCOL_GUID, "HiiString"},
      {EFI_HASH_SERVICE_BINDING_PROTOCOL_GUID, "HashServiceBinding"},
      {EFI_HASH_PROTOCOL_GUID, "Hash"},
      {EFI_HASH_ALGORITHM_SHA1_GUID, "HashAlgorithmSha1"},
      {EFI_HASH_ALGORITHM_SHA224_GUID, "HashAlgorithmSha224"},
      {EFI_HASH_ALGORITHM_SHA256_GUID, "HashAlgorithmSha256"},
      {EFI_HASH_ALGORITHM_SHA384_GUID, "HashAlgorithmSha384"},
      {EFI_HASH_ALGORITHM_SHA512_GUID, "HashAlgorithmSha512"},
      {EFI_PCD_PROTOCOL_GUID, "Pcd"},
      {EFI_DXE_SERVICES_TABLE_GUID, "DxeServicesTable"},
      {EFI_HOB_LIST_GUID, "HobList"},
      {TSC_FREQUENCY_GUID, "TscFrequency"},
      {POINTER_REGISTRY_PROTOCOL_GUID, "PointerRegistry"},
      {SHARED_LIST_PROTOCOL_GUID, "SharedList"},
      {SHARED_STATE_PROTOCOL_GUID, "SharedState"},
      {WATCHED_PROTOCOL_GUID, "WatchedProtocol"},
      {SPI_ACCESS_PROTOCOL_GUID, "SpiAccess"},
      {DISPLAY_SWITCH_PROTOCOL_GUID, "DisplaySwitch"},
      {DEBUG_CODE_HOB_GUID, "DebugCodeHob"},
      {DEBUG_CODE_VARIABLE_GUID, "DebugCodeVariable"},
      {EFI_HOB_MEMORY_ALLOC_STACK_GUID, "HobMemoryAllocStack"},
      {EFI_HOB_MEMORY_ALLOC_BSP_STORE_GUID, "HobMemoryAllocBspStore"},
      {EFI_HOB_MEMORY_ALLOC_MODULE_GUID, "HobMemoryAllocModule"},
      {EFI_SMM_BASE2_PROTOCOL_GUID, "SmmBase2"},
      {EFI_SMM_CPU_IO2_PROTOCOL_GUID, "SmmCpuIo2"},
      {EFI_SMM_COMMUNICATION_PROTOCOL_GUID, "SmmCommunication"},
      {EFI_DXE_SMM_READY_TO_LOCK_PROTOCOL_GUID, "DxeSmmReadyToLock"},
      {EFI_SMM_READY_TO_LOCK_PROTOCOL_GUID, "SmmReadyToLock"},
      {SMM_EXIT_BOOT_SERVICES_PROTOCOL_GUID, "SmmExitBootServices"},
      {SMM_LEGACY_BOOT_PROTOCOL_GUID, "SmmLegacyBoot"},
      {SMM_LOCK_BOX_COMMUNICATION_GUID, "LockBoxCommunication"},
      {BOOT_SCRIPT_TOKEN_SPACE_GUID, "BootScriptTokenSpace"},
      {BOOT_SCRIPT_TABLE_LOCK_BOX_GUID, "BootScriptTableLockBox"},
      {BOOT_SCRIPT_TABLE_ADDRESS_LOCK_BOX_GUID, "BootScriptTableAddressLockBox"},
      {BOOT_TIME_SCRIPT_LOCK_BOX_GUID, "BootTimeScriptLockBox"},
      {BOOT_SCRIPT_RECORD_LOCK_BOX_GUID, "BootScriptRecordLockBox"},
      {EFI_SMM_VARIABLE_PROTOCOL_GUID, "SmmVariable"},
      {SKU_QUERY_PROTOCOL_GUID, "SkuQuery"},
      {EFI_PC_ANSI_GUID, "PcAnsiTerminal"},
      {EFI_VT_100_GUID, "Vt100Terminal"},
      {EFI_VT_100_PLUS_GUID, "Vt100PlusTerminal"},
      {EFI_VT_UTF8_GUID, "VtUtf8Terminal"},
      // The tags a console multiplexer looks for on console controllers.
      {{0xD3B36F2B, 0xD551, 0x11D4, {0x9A, 0x46, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0x4D}}, "ConInTag"},
      {{0xD3B36F2C, 0xD551, 0x11D4, {0x9A, 0x46, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0x4D}}, "ConOutTag"},
      {{0xD3B36F2D, 0xD551, 0x11D4, {0x9A, 0x46, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0x4D}}, "ErrOutTag"},
  };
  return names;
}

}  // namespace

std::string GuidText(const EFI_GUID& g) {
  char text[37];
  std::snprintf(text, sizeof text, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", g.Data1, g.Data2, g.Data3,
                g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return text;
}

std::string GuidName(const EFI_GUID& guid) {
  auto it = Names().find(guid);
  return it != Names().end() ? it->second : GuidText(guid);
}

std::optional<EFI_GUID> GuidNamed(std::string_view name) {
  for (const auto& [guid, known] : Names())
    if (known == name) return guid;
  return std::nullopt;
}

void RegisterGuidName(const EFI_GUID& guid, std::string name) { Names()[guid] = std::move(name); }

}  // namespace sim
