// The driver's own constants against the table of shared values. The table is written from the
// published definitions and the platform's interface descriptions, never from the driver, so a
// difference here is a constant other firmware would not recognise. This file names pairs
// only: every value compared comes from the driver's headers or from the generated headers.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "build_settings.h"
#include "console/component_name.h"
#include "console/console_tags.h"
#include "console/console_vars.h"
#include "console/registration.h"
#include "diag/trace_hub.h"
#include "diag/trace_hub_debug.h"
#include "flash/flash_device.h"
#include "flash/flash_map.h"
#include "flash/flash_map_table.h"
#include "flash/flash_part_identify.h"
#include "flash/flash_part_probe.h"
#include "flash/flash_regions.h"
#include "flash/spi_controller.h"
#include "flash/spi_registers.h"
#include "pcm_platform_settings.h"
#include "platform/boot_script.h"
#include "platform/debug_code.h"
#include "platform/events.h"
#include "platform/firmware_volume.h"
#include "platform/hob.h"
#include "platform/memory.h"
#include "platform/protocols/component_name.h"
#include "platform/protocols/device_path.h"
#include "platform/protocols/display_switch.h"
#include "platform/protocols/driver_binding.h"
#include "platform/protocols/graphics_output.h"
#include "platform/protocols/hash.h"
#include "platform/protocols/hii_database.h"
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
#include "platform/tables/configuration_table.h"
#include "platform/tables/dxe_services.h"
#include "platform/tables/runtime_services.h"
#include "platform/tables/tsc_frequency.h"
#include "shared_values.h"
#include "strings/boot_string_package.h"
#include "strings/firmware_info.h"
#include "strings/string_package_builder.h"
#include "tools/shared_values/table.h"

namespace {

namespace sv = shared_values;

std::string Text(const EFI_GUID& guid) {
  value_table::Guid fields;
  fields.data1 = guid.Data1;
  fields.data2 = guid.Data2;
  fields.data3 = guid.Data3;
  std::memcpy(fields.data4.data(), guid.Data4, sizeof guid.Data4);
  return value_table::GuidText(fields);
}

// The driver's constant for each GUID of the table, under the table's name.
struct DriverGuid {
  std::string_view table_name;
  const EFI_GUID& driver;
};

const DriverGuid kDriverGuids[] = {
    {"EFI_LOADED_IMAGE_PROTOCOL_GUID", EFI_LOADED_IMAGE_PROTOCOL_GUID},
    {"EFI_DRIVER_BINDING_PROTOCOL_GUID", EFI_DRIVER_BINDING_PROTOCOL_GUID},
    {"EFI_COMPONENT_NAME_PROTOCOL_GUID", EFI_COMPONENT_NAME_PROTOCOL_GUID},
    {"EFI_COMPONENT_NAME2_PROTOCOL_GUID", EFI_COMPONENT_NAME2_PROTOCOL_GUID},
    {"EFI_DEVICE_PATH_PROTOCOL_GUID", EFI_DEVICE_PATH_PROTOCOL_GUID},
    {"EFI_SIMPLE_TEXT_INPUT_PROTOCOL_GUID", EFI_SIMPLE_TEXT_INPUT_PROTOCOL_GUID},
    {"EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL_GUID", EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL_GUID},
    {"EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID", EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID},
    {"EFI_PCI_IO_PROTOCOL_GUID", EFI_PCI_IO_PROTOCOL_GUID},
    {"EFI_HASH_PROTOCOL_GUID", EFI_HASH_PROTOCOL_GUID},
    {"EFI_HASH_ALGORITHM_SHA256_GUID", EFI_HASH_ALGORITHM_SHA256_GUID},
    {"EFI_HII_DATABASE_PROTOCOL_GUID", EFI_HII_DATABASE_PROTOCOL_GUID},
    {"EFI_HII_STRING_PROTOCOL_GUID", EFI_HII_STRING_PROTOCOL_GUID},
    {"EFI_PCD_PROTOCOL_GUID", EFI_PCD_PROTOCOL_GUID},
    {"EFI_SMM_BASE2_PROTOCOL_GUID", EFI_SMM_BASE2_PROTOCOL_GUID},
    {"EFI_SMM_COMMUNICATION_PROTOCOL_GUID", EFI_SMM_COMMUNICATION_PROTOCOL_GUID},
    {"EFI_DXE_SMM_READY_TO_LOCK_PROTOCOL_GUID", EFI_DXE_SMM_READY_TO_LOCK_PROTOCOL_GUID},
    {"EFI_SMM_READY_TO_LOCK_PROTOCOL_GUID", EFI_SMM_READY_TO_LOCK_PROTOCOL_GUID},
    {"SmmRuntimePhaseNotifyGuid", SMM_EXIT_BOOT_SERVICES_PROTOCOL_GUID},
    {"SmmRuntimePhaseNotifyGuid2", SMM_LEGACY_BOOT_PROTOCOL_GUID},
    {"PointerRegistryGuid", POINTER_REGISTRY_PROTOCOL_GUID},
    {"SharedListGuid", SHARED_LIST_PROTOCOL_GUID},
    {"SharedStateGuid", SHARED_STATE_PROTOCOL_GUID},
    {"WatchedProtocolGuid", WATCHED_PROTOCOL_GUID},
    {"SkuQueryProtocolGuid", SKU_QUERY_PROTOCOL_GUID},
    {"SpiAccessProtocolGuid", SPI_ACCESS_PROTOCOL_GUID},
    {"DisplaySwitchProtocolGuid", DISPLAY_SWITCH_PROTOCOL_GUID},
    {"SmmVariableGuid", EFI_SMM_VARIABLE_PROTOCOL_GUID},
    {"ConInTagGuid", pcm::ConInTagGuid},
    {"ConOutTagGuid", pcm::ConOutTagGuid},
    {"ErrOutTagGuid", pcm::ErrOutTagGuid},
    {"EFI_HOB_LIST_GUID", EFI_HOB_LIST_GUID},
    {"EFI_DXE_SERVICES_TABLE_GUID", EFI_DXE_SERVICES_TABLE_GUID},
    {"TscFrequencyGuid", TSC_FREQUENCY_GUID},
    {"DebugCodeHobGuid", DEBUG_CODE_HOB_GUID},
    {"EFI_EVENT_GROUP_EXIT_BOOT_SERVICES", EFI_EVENT_GROUP_EXIT_BOOT_SERVICES},
    {"EFI_GLOBAL_VARIABLE", EFI_GLOBAL_VARIABLE},
    {"DebugCodeVariableGuid", DEBUG_CODE_VARIABLE_GUID},
    {"TableLockBoxGuid", BOOT_SCRIPT_TABLE_LOCK_BOX_GUID},
    {"TableAddressLockBoxGuid", BOOT_SCRIPT_TABLE_ADDRESS_LOCK_BOX_GUID},
    {"BootTimeScriptLockBoxGuid", BOOT_TIME_SCRIPT_LOCK_BOX_GUID},
    {"RecordLockBoxGuid", BOOT_SCRIPT_RECORD_LOCK_BOX_GUID},
    {"LockBoxCommGuid", SMM_LOCK_BOX_COMMUNICATION_GUID},
    {"FlashMapTokenSpaceGuid", pcm::FlashMapTokenSpace},
    {"FlashDeviceInfoTokenSpaceGuid", pcm::FlashDeviceInfoTokenSpace},
    {"FlashInterfaceParamsTokenSpaceGuid", pcm::FlashInterfaceParamsTokenSpace},
    {"DeviceField1TokenSpaceGuid", pcm::DeviceField1TokenSpace},
    {"DeviceField2TokenSpaceGuid", pcm::DeviceField2TokenSpace},
    {"BiosMappedBaseTokenSpaceGuid", pcm::BiosMappedBaseTokenSpace},
    {"BootScriptTokenSpaceGuid", BOOT_SCRIPT_TOKEN_SPACE_GUID},
    {"StringPackageListGuid", pcm::StringPackageListGuid},
    {"DataRegionGuid", pcm::DataRegionGuid},
    {"BoardRegionGuid", pcm::BoardRegionGuid},
    {"FirmwareInfoRegionGuid", pcm::FirmwareInfoRegionGuid},
    {"TraceOriginGuid", pcm::TraceOriginGuid},
};

// A GUID added to the table must be paired here, so that none goes unchecked.
TEST(DriverConstantsTest, EveryGuidOfTheTableIsTheDriversOwn) {
  for (const sv::NamedGuid& named : sv::kGuids) {
    const DriverGuid* pair = nullptr;
    for (const DriverGuid& candidate : kDriverGuids)
      if (candidate.table_name == named.name) pair = &candidate;
    if (pair == nullptr) {
      ADD_FAILURE() << named.name << " has no driver constant paired with it";
      continue;
    }
    EXPECT_EQ(Text(pair->driver), Text(*named.guid)) << named.name;
  }
}

struct SameNumber {
  const char* what;
  uint64_t driver;
  uint64_t table;
};

// Where a member lies, counted from 1 as the interface descriptions count them.
constexpr uint64_t MemberIndex(size_t offset) { return offset / sizeof(VOID*) + 1; }

const SameNumber kNumbers[] = {
    // Platform configuration tokens.
    {"FlashMapAddressToken", pcm::FlashMapAddressToken, sv::FlashMapAddress.number},
    {"SelectedTokenNumber", pcm::SelectedTokenNumber, sv::SelectedTokenNumber.number},
    {"SfdpCandidateToken", pcm::SfdpCandidateToken, sv::SfdpDeviceId.number},
    {"BiosMappedBaseToken", pcm::BiosMappedBaseToken, sv::BiosMappedBase.number},
    {"BOOT_SCRIPT_RECORD_TOKEN", BOOT_SCRIPT_RECORD_TOKEN, sv::DxeBootScriptRecordAddress.number},
    {"SMM_BOOT_SCRIPT_RECORD_TOKEN", SMM_BOOT_SCRIPT_RECORD_TOKEN, sv::SmmBootScriptRecordAddress.number},
    // The flash device map and the flash parts.
    {"FlashMapHashSha256", pcm::FlashMapHashSha256, sv::FlashMapHashSha256},
    {"FlashRegionDigestWaived", pcm::FlashRegionDigestWaived, sv::RegionAttributeUnverified},
    {"BoardRegionExcluded", pcm::BoardRegionExcluded, sv::BoardRegionExcluded},
    {"BoardVolumeKey", pcm::BoardVolumeKey, sv::BoardRegionKey},
    {"SfdpDeviceId", pcm::SfdpDeviceId, sv::SfdpIdentified},
    {"kFlashDeviceInfoBytes", pcm::kFlashDeviceInfoBytes, sv::FlashDeviceInfoRecord::kSize},
    {"kSpiProbePostCode", pcm::kSpiProbePostCode, sv::FlashProbePostCode},
    // The SPI controller.
    {"spi::kBus", pcm::spi::kBus, sv::SpiController.bus},
    {"spi::kDevice", pcm::spi::kDevice, sv::SpiController.device},
    {"spi::kFunction", pcm::spi::kFunction, sv::SpiController.function},
    {"spi::kBar0Register", pcm::spi::kBar0Register, sv::SpiBar.offset},
    {"spi::kBarAddressMask", pcm::spi::kBarAddressMask, sv::SpiBarMask},
    {"spi::kRegionAccess", pcm::spi::kRegionAccess, sv::SpiRegionAccess.offset},
    {"spi::kFlashRegion0", pcm::spi::kFlashRegion0, sv::SpiFlashRegion.offset},
    {"spi::kFlashRegionCount", pcm::spi::kFlashRegionCount, sv::SpiFlashRegion.count},
    {"spi::kFlashRegionBios", pcm::spi::kFlashRegionBios, sv::SpiBiosRegion.offset},
    {"spi::kDescriptorControl", pcm::spi::kDescriptorControl, sv::SpiDescriptorControl.offset},
    {"spi::kDescriptorData", pcm::spi::kDescriptorData, sv::SpiDescriptorData.offset},
    {"spi::kDescriptorSelectKeep", pcm::spi::kDescriptorSelectKeep, sv::SpiDescriptorSelectMask},
    {"spi::kSelectMapWord1", pcm::spi::kSelectMapWord1, sv::SpiSelectDescriptorMap1},
    {"spi::kSelectComponentWord0", pcm::spi::kSelectComponentWord0, sv::SpiSelectComponent0},
    {"spi::kSelectRegionWord8", pcm::spi::kSelectRegionWord8, sv::SpiSelectRegion8},
    // Build-time settings that name platform addresses, ports and trace hub channels: the
    // platform's, which are the table's unless the build's settings file gives its own.
    {"PcieBaseAddress", pcm::PcieBaseAddress, sim::platform_settings::kPcieBaseAddress},
    {"FlashWindowBase", pcm::FlashWindowBase, sim::platform_settings::kFlashWindowBase},
    {"FlashWindowSize", pcm::FlashWindowSize, sim::platform_settings::kFlashWindowSize},
    {"PostCodePort", pcm::PostCodePort, sim::platform_settings::kPostCodePort},
    {"TraceHubMaster", pcm::TraceHubMaster, sv::TraceHubMaster},
    {"TraceHubChannel", pcm::TraceHubChannel, sv::TraceHubChannel},
    // The trace hub.
    {"TraceHubBase", pcm::TraceHubBase, sv::TraceHubBase.address},
    {"kTraceHubFirstMaster", pcm::kTraceHubFirstMaster, sv::TraceHubFirstMaster},
    {"kTraceHubMasterBytes", pcm::kTraceHubMasterBytes, sv::TraceHubMasterStride},
    {"kTraceHubChannelBytes", pcm::kTraceHubChannelBytes, sv::TraceHubChannelStride},
    {"kTraceHubAbsent", pcm::kTraceHubAbsent, sv::TraceHubAbsent},
    {"kStpData", pcm::kStpData, sv::TraceHubD64.offset},
    {"kStpDataTimestamped", pcm::kStpDataTimestamped, sv::TraceHubD32Ts.offset},
    {"kStpFlag", pcm::kStpFlag, sv::TraceHubFlag.offset},
    // Boot script and lock boxes.
    {"BOOT_SCRIPT_TABLE_LENGTH_OFFSET", BOOT_SCRIPT_TABLE_LENGTH_OFFSET, sv::BootScriptTableHeader::TotalLength.offset},
    {"SMM_LOCK_BOX_COMMAND_SAVE", SMM_LOCK_BOX_COMMAND_SAVE, sv::LockBoxCommandSave},
    {"SMM_LOCK_BOX_COMMAND_RESTORE", SMM_LOCK_BOX_COMMAND_RESTORE, sv::LockBoxCommandRestore},
    {"SMM_LOCK_BOX_COMMAND_SET_ATTRIBUTES", SMM_LOCK_BOX_COMMAND_SET_ATTRIBUTES, sv::LockBoxCommandSetAttributes},
    {"LOCK_BOX_ATTRIBUTE_RESTORE_IN_PLACE", LOCK_BOX_ATTRIBUTE_RESTORE_IN_PLACE, sv::LockBoxAttributeRestoreInPlace},
    // Console variables, bindings, strings and the debug code display.
    {"kConsoleDevVariableAttributes (ConInDev)", pcm::kConsoleDevVariableAttributes, sv::ConInDev.attributes},
    {"kConsoleDevVariableAttributes (ConOutDev)", pcm::kConsoleDevVariableAttributes, sv::ConOutDev.attributes},
    {"kConsoleDevVariableAttributes (ErrOutDev)", pcm::kConsoleDevVariableAttributes, sv::ErrOutDev.attributes},
    {"kConsoleBindingVersion", pcm::kConsoleBindingVersion, sv::DriverBindingVersion},
    {"FirmwareVersionStringId", pcm::FirmwareVersionStringId, sv::FirmwareVersionStringId},
    {"SecondIdentificationStringId", pcm::SecondIdentificationStringId, sv::SecondIdentificationStringId},
    {"ThirdIdentificationStringId", pcm::ThirdIdentificationStringId, sv::ThirdIdentificationStringId},
    {"string_package::kWideGlyphs", pcm::string_package::kWideGlyphs, sv::WIDE_CHAR},
    {"string_package::kNarrowGlyphs", pcm::string_package::kNarrowGlyphs, sv::NARROW_CHAR},
    {"DEBUG_CODE_ON | DEBUG_CODE_SET_MODES", DEBUG_CODE_ON | DEBUG_CODE_SET_MODES, sv::DebugCodeFirstSetting},
    {"DEBUG_CODE_SET_MODES", DEBUG_CODE_SET_MODES, sv::DebugCodeModeSwitch},
    // UEFI and PI codes.
    {"EFI_VARIABLE_BOOTSERVICE_ACCESS", EFI_VARIABLE_BOOTSERVICE_ACCESS, sv::EFI_VARIABLE_BOOTSERVICE_ACCESS},
    {"EFI_VARIABLE_RUNTIME_ACCESS", EFI_VARIABLE_RUNTIME_ACCESS, sv::EFI_VARIABLE_RUNTIME_ACCESS},
    {"EFI_MEMORY_RUNTIME", EFI_MEMORY_RUNTIME, sv::EFI_MEMORY_RUNTIME},
    {"EVT_NOTIFY_SIGNAL", EVT_NOTIFY_SIGNAL, sv::EVT_NOTIFY_SIGNAL},
    {"TPL_CALLBACK", TPL_CALLBACK, sv::TPL_CALLBACK},
    {"TPL_NOTIFY", TPL_NOTIFY, sv::TPL_NOTIFY},
    {"EFI_OPEN_PROTOCOL_GET_PROTOCOL", EFI_OPEN_PROTOCOL_GET_PROTOCOL, sv::EFI_OPEN_PROTOCOL_GET_PROTOCOL},
    {"EFI_OPEN_PROTOCOL_TEST_PROTOCOL", EFI_OPEN_PROTOCOL_TEST_PROTOCOL, sv::EFI_OPEN_PROTOCOL_TEST_PROTOCOL},
    {"EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER", EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER,
     sv::EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER},
    {"EFI_OPEN_PROTOCOL_BY_DRIVER", EFI_OPEN_PROTOCOL_BY_DRIVER, sv::EFI_OPEN_PROTOCOL_BY_DRIVER},
    {"EfiBootServicesData", EfiBootServicesData, sv::EfiBootServicesData},
    {"EfiRuntimeServicesCode", EfiRuntimeServicesCode, sv::EfiRuntimeServicesCode},
    {"EfiRuntimeServicesData", EfiRuntimeServicesData, sv::EfiRuntimeServicesData},
    {"EFI_HOB_TYPE_GUID_EXTENSION", EFI_HOB_TYPE_GUID_EXTENSION, sv::EFI_HOB_TYPE_GUID_EXTENSION},
    {"EFI_HOB_TYPE_END_OF_HOB_LIST", EFI_HOB_TYPE_END_OF_HOB_LIST, sv::EFI_HOB_TYPE_END_OF_HOB_LIST},
    {"HARDWARE_DEVICE_PATH", HARDWARE_DEVICE_PATH, sv::HARDWARE_DEVICE_PATH},
    {"HW_PCCARD_DP", HW_PCCARD_DP, sv::HW_PCCARD_DP},
    {"HW_CONTROLLER_DP", HW_CONTROLLER_DP, sv::HW_CONTROLLER_DP},
    {"ACPI_DEVICE_PATH", ACPI_DEVICE_PATH, sv::ACPI_DEVICE_PATH},
    {"ACPI_ADR_DP", ACPI_ADR_DP, sv::ACPI_ADR_DP},
    {"MESSAGING_DEVICE_PATH", MESSAGING_DEVICE_PATH, sv::MESSAGING_DEVICE_PATH},
    {"MSG_USB_DP", MSG_USB_DP, sv::MSG_USB_DP},
    {"MSG_USB_CLASS_DP", MSG_USB_CLASS_DP, sv::MSG_USB_CLASS_DP},
    {"MSG_USB_WWID_DP", MSG_USB_WWID_DP, sv::MSG_USB_WWID_DP},
    {"END_DEVICE_PATH_TYPE", END_DEVICE_PATH_TYPE, sv::END_DEVICE_PATH_TYPE},
    {"END_ENTIRE_DEVICE_PATH_SUBTYPE", END_ENTIRE_DEVICE_PATH_SUBTYPE, sv::END_ENTIRE_DEVICE_PATH_SUBTYPE},
    {"END_INSTANCE_DEVICE_PATH_SUBTYPE", END_INSTANCE_DEVICE_PATH_SUBTYPE, sv::END_INSTANCE_DEVICE_PATH_SUBTYPE},
    {"EFI_HII_PACKAGE_STRINGS", EFI_HII_PACKAGE_STRINGS, sv::EFI_HII_PACKAGE_STRINGS},
    {"EFI_HII_PACKAGE_END", EFI_HII_PACKAGE_END, sv::EFI_HII_PACKAGE_END},
    {"EFI_HII_SIBT_STRING_UCS2", EFI_HII_SIBT_STRING_UCS2, sv::EFI_HII_SIBT_STRING_UCS2},
    {"EFI_HII_SIBT_SKIP2", EFI_HII_SIBT_SKIP2, sv::EFI_HII_SIBT_SKIP2},
    {"EFI_HII_SIBT_END", EFI_HII_SIBT_END, sv::EFI_HII_SIBT_END},
    // Members of other modules' interfaces, by position.
    {"EFI_PCD_PROTOCOL.Get32", MemberIndex(offsetof(EFI_PCD_PROTOCOL, Get32)), sv::EFI_PCD_PROTOCOL_Get32.index},
    {"EFI_PCD_PROTOCOL.Get64", MemberIndex(offsetof(EFI_PCD_PROTOCOL, Get64)), sv::EFI_PCD_PROTOCOL_Get64.index},
    {"EFI_PCD_PROTOCOL.GetPtr", MemberIndex(offsetof(EFI_PCD_PROTOCOL, GetPtr)), sv::EFI_PCD_PROTOCOL_GetPtr.index},
    {"EFI_PCD_PROTOCOL.GetSize", MemberIndex(offsetof(EFI_PCD_PROTOCOL, GetSize)), sv::EFI_PCD_PROTOCOL_GetSize.index},
    {"EFI_PCD_PROTOCOL.Set32", MemberIndex(offsetof(EFI_PCD_PROTOCOL, Set32)), sv::EFI_PCD_PROTOCOL_Set32.index},
    {"EFI_PCD_PROTOCOL.Set64", MemberIndex(offsetof(EFI_PCD_PROTOCOL, Set64)), sv::EFI_PCD_PROTOCOL_Set64.index},
    {"EFI_PCD_PROTOCOL.GetNextToken", MemberIndex(offsetof(EFI_PCD_PROTOCOL, GetNextToken)),
     sv::EFI_PCD_PROTOCOL_GetNextToken.index},
    {"EFI_HASH_PROTOCOL.GetHashSize", MemberIndex(offsetof(EFI_HASH_PROTOCOL, GetHashSize)),
     sv::EFI_HASH_PROTOCOL_GetHashSize.index},
    {"EFI_HASH_PROTOCOL.Hash", MemberIndex(offsetof(EFI_HASH_PROTOCOL, Hash)), sv::EFI_HASH_PROTOCOL_Hash.index},
    {"SKU_QUERY_PROTOCOL.ActiveSku", MemberIndex(offsetof(SKU_QUERY_PROTOCOL, ActiveSku)), sv::SkuQueryActiveSku.index},
    {"POINTER_REGISTRY_PROTOCOL.Register", MemberIndex(offsetof(POINTER_REGISTRY_PROTOCOL, Register)),
     sv::PointerRegistryRegister.index},
    {"POINTER_REGISTRY_PROTOCOL.Unregister", MemberIndex(offsetof(POINTER_REGISTRY_PROTOCOL, Unregister)),
     sv::PointerRegistryUnregister.index},
    {"SPI_ACCESS_PROTOCOL.ReadSfdp", MemberIndex(offsetof(SPI_ACCESS_PROTOCOL, ReadSfdp)), sv::SpiAccessReadSfdp.index},
    {"SPI_ACCESS_PROTOCOL.ReadJedecId", MemberIndex(offsetof(SPI_ACCESS_PROTOCOL, ReadJedecId)),
     sv::SpiAccessReadJedecId.index},
    {"DISPLAY_SWITCH_PROTOCOL.Switch", offsetof(DISPLAY_SWITCH_PROTOCOL, Switch), sv::DisplaySwitchCall.offset},
};

TEST(DriverConstantsTest, NumbersMatchTheTable) {
  for (const SameNumber& number : kNumbers)
    EXPECT_EQ(number.driver, number.table) << std::hex << "0x" << number.driver << " in the driver, 0x" << number.table
                                           << " in the table: " << number.what;
}

// A field of one of the driver's structures against the table's field of the same record.
struct SameField {
  const char* what;
  size_t offset;
  size_t size;
  sv::Field table;
};

#define DRIVER_FIELD(type, member) \
#type "." #member, offsetof(type, member), sizeof(static_cast <type*>(nullptr)->member)

// The lock box request begins with the communication header; the driver's parameter records
// follow it.
constexpr size_t kCommHeader = sizeof(EFI_SMM_COMMUNICATE_HEADER);

const SameField kFields[] = {
    {DRIVER_FIELD(BOOT_SCRIPT_RECORD, TableAddress), sv::BootScriptRecord::TableAddress},
    {DRIVER_FIELD(BOOT_SCRIPT_RECORD, ScriptLength), sv::BootScriptRecord::ScriptLength},
    {DRIVER_FIELD(BOOT_SCRIPT_RECORD, TablePages), sv::BootScriptRecord::TablePages},
    {DRIVER_FIELD(BOOT_SCRIPT_RECORD, SmmCopy), sv::BootScriptRecord::SmmCopy},
    {DRIVER_FIELD(BOOT_SCRIPT_RECORD, RuntimePhase), sv::BootScriptRecord::RuntimePhase},
    {DRIVER_FIELD(BOOT_SCRIPT_RECORD, BootTimeLength), sv::BootScriptRecord::BootTimeLength},
    {DRIVER_FIELD(BOOT_SCRIPT_RECORD, Locked), sv::BootScriptRecord::Locked},
    {DRIVER_FIELD(BOOT_SCRIPT_RECORD, ResumeCopy), sv::BootScriptRecord::ResumeCopy},
    {DRIVER_FIELD(BOOT_SCRIPT_RECORD, Reserved), sv::BootScriptRecord::Reserved},
    {DRIVER_FIELD(SHARED_STATE_RECORD, Reserved), sv::SharedStateRecord::Reserved},
    {"SHARED_STATE_RECORD.Values[0]", offsetof(SHARED_STATE_RECORD, Values), sizeof(UINT64),
     sv::SharedStateRecord::Value8},
    {"SHARED_STATE_RECORD.Values[1]", offsetof(SHARED_STATE_RECORD, Values) + sizeof(UINT64), sizeof(UINT64),
     sv::SharedStateRecord::Value16},
    {DRIVER_FIELD(pcm::FlashMapHeader, Signature), sv::FlashMapHeader::Signature},
    {DRIVER_FIELD(pcm::FlashMapHeader, MapLength), sv::FlashMapHeader::MapLength},
    {DRIVER_FIELD(pcm::FlashMapHeader, EntryOffset), sv::FlashMapHeader::EntryOffset},
    {DRIVER_FIELD(pcm::FlashMapHeader, EntrySize), sv::FlashMapHeader::EntrySize},
    {DRIVER_FIELD(pcm::FlashMapHeader, HashType), sv::FlashMapHeader::HashType},
    {DRIVER_FIELD(pcm::FlashMapHeader, Reserved), sv::FlashMapHeader::Reserved},
    {DRIVER_FIELD(pcm::FlashMapHeader, FlashBase), sv::FlashMapHeader::FlashBase},
    {DRIVER_FIELD(pcm::FlashMapEntry, RegionType), sv::FlashMapEntry::RegionType},
    {DRIVER_FIELD(pcm::FlashMapEntry, RegionId), sv::FlashMapEntry::RegionId},
    {DRIVER_FIELD(pcm::FlashMapEntry, RegionOffset), sv::FlashMapEntry::RegionOffset},
    {DRIVER_FIELD(pcm::FlashMapEntry, RegionSize), sv::FlashMapEntry::RegionSize},
    {DRIVER_FIELD(pcm::FlashMapEntry, RegionAttributes), sv::FlashMapEntry::RegionAttributes},
    {DRIVER_FIELD(pcm::FlashMapEntry, RegionDigest), sv::FlashMapEntry::RegionDigest},
    {DRIVER_FIELD(EFI_SMM_COMMUNICATE_HEADER, HeaderGuid), sv::LockBoxRequest::HeaderGuid},
    {DRIVER_FIELD(EFI_SMM_COMMUNICATE_HEADER, MessageLength), sv::LockBoxRequest::MessageLength},
    {"SMM_LOCK_BOX_PARAMETER_TRANSFER.Header.Command",
     kCommHeader + offsetof(SMM_LOCK_BOX_PARAMETER_TRANSFER, Header.Command), sizeof(UINT32),
     sv::LockBoxRequest::Command},
    {"SMM_LOCK_BOX_PARAMETER_TRANSFER.Header.DataLength",
     kCommHeader + offsetof(SMM_LOCK_BOX_PARAMETER_TRANSFER, Header.DataLength), sizeof(UINT32),
     sv::LockBoxRequest::DataLength},
    {"SMM_LOCK_BOX_PARAMETER_TRANSFER.Header.ReturnStatus",
     kCommHeader + offsetof(SMM_LOCK_BOX_PARAMETER_TRANSFER, Header.ReturnStatus), sizeof(UINT64),
     sv::LockBoxRequest::ReturnStatus},
    {"SMM_LOCK_BOX_PARAMETER_TRANSFER.Guid", kCommHeader + offsetof(SMM_LOCK_BOX_PARAMETER_TRANSFER, Guid),
     sizeof(EFI_GUID), sv::LockBoxRequest::LockBoxGuid},
    {"SMM_LOCK_BOX_PARAMETER_TRANSFER.Buffer", kCommHeader + offsetof(SMM_LOCK_BOX_PARAMETER_TRANSFER, Buffer),
     sizeof(EFI_PHYSICAL_ADDRESS), sv::LockBoxRequest::BufferOrAttributes},
    {"SMM_LOCK_BOX_PARAMETER_TRANSFER.Length", kCommHeader + offsetof(SMM_LOCK_BOX_PARAMETER_TRANSFER, Length),
     sizeof(UINT64), sv::LockBoxRequest::Length},
    {"SMM_LOCK_BOX_PARAMETER_SET_ATTRIBUTES.Attributes",
     kCommHeader + offsetof(SMM_LOCK_BOX_PARAMETER_SET_ATTRIBUTES, Attributes), sizeof(UINT64),
     sv::LockBoxRequest::BufferOrAttributes},
    {DRIVER_FIELD(EFI_HOB_GUID_TYPE, Header.HobType), sv::EFI_HOB_GUID_TYPE::HobType},
    {DRIVER_FIELD(EFI_HOB_GUID_TYPE, Header.HobLength), sv::EFI_HOB_GUID_TYPE::HobLength},
    {DRIVER_FIELD(EFI_HOB_GUID_TYPE, Header.Reserved), sv::EFI_HOB_GUID_TYPE::Reserved},
    {DRIVER_FIELD(EFI_HOB_GUID_TYPE, Name), sv::EFI_HOB_GUID_TYPE::Name},
    {DRIVER_FIELD(EFI_FIRMWARE_VOLUME_HEADER, HeaderLength), sv::EFI_FIRMWARE_VOLUME_HEADER::HeaderLength},
    {DRIVER_FIELD(EFI_CONFIGURATION_TABLE, VendorGuid), sv::EFI_CONFIGURATION_TABLE::VendorGuid},
    {DRIVER_FIELD(EFI_CONFIGURATION_TABLE, VendorTable), sv::EFI_CONFIGURATION_TABLE::VendorTable},
    {DRIVER_FIELD(EFI_DEVICE_PATH_PROTOCOL, Type), sv::EFI_DEVICE_PATH_PROTOCOL::Type},
    {DRIVER_FIELD(EFI_DEVICE_PATH_PROTOCOL, SubType), sv::EFI_DEVICE_PATH_PROTOCOL::SubType},
    {DRIVER_FIELD(EFI_DEVICE_PATH_PROTOCOL, Length), sv::EFI_DEVICE_PATH_PROTOCOL::Length},
    {DRIVER_FIELD(EFI_HII_PACKAGE_LIST_HEADER, PackageListGuid), sv::EFI_HII_PACKAGE_LIST_HEADER::PackageListGuid},
    {DRIVER_FIELD(EFI_HII_PACKAGE_LIST_HEADER, PackageLength), sv::EFI_HII_PACKAGE_LIST_HEADER::PackageLength},
};

#undef DRIVER_FIELD

TEST(DriverConstantsTest, RecordFieldsMatchTheTable) {
  for (const SameField& field : kFields) {
    EXPECT_EQ(field.offset, field.table.offset) << "offset of " << field.what;
    EXPECT_EQ(field.size, field.table.size) << "size of " << field.what;
  }
}

TEST(DriverConstantsTest, RecordSizesMatchTheTable) {
  EXPECT_EQ(sizeof(BOOT_SCRIPT_RECORD), sv::BootScriptRecord::kSize);
  EXPECT_EQ(sizeof(SHARED_STATE_RECORD), sv::SharedStateRecord::kSize);
  EXPECT_EQ(sizeof(pcm::FlashMapHeader), sv::FlashMapHeader::kSize);
  EXPECT_EQ(sizeof(pcm::FlashMapEntry), sv::FlashMapEntry::kSize);
  EXPECT_EQ(kCommHeader + sizeof(SMM_LOCK_BOX_PARAMETER_TRANSFER), sv::LockBoxRequest::kSize);
  EXPECT_EQ(kCommHeader + sizeof(SMM_LOCK_BOX_PARAMETER_TRANSFER), sv::LockBoxSaveRestoreCommSize);
  EXPECT_EQ(kCommHeader + sizeof(SMM_LOCK_BOX_PARAMETER_SET_ATTRIBUTES), sv::LockBoxSetAttributesCommSize);
  EXPECT_EQ(sizeof(SMM_LOCK_BOX_PARAMETER_TRANSFER), sv::LockBoxSaveRestoreMessageLength);
  EXPECT_EQ(sizeof(SMM_LOCK_BOX_PARAMETER_SET_ATTRIBUTES), sv::LockBoxSetAttributesMessageLength);
  EXPECT_EQ(sizeof(EFI_HOB_GUID_TYPE), sv::EFI_HOB_GUID_TYPE::Data.offset);
  EXPECT_EQ(sizeof(EFI_CONFIGURATION_TABLE), sv::EFI_CONFIGURATION_TABLE::kSize);
  EXPECT_EQ(sizeof(EFI_DEVICE_PATH_PROTOCOL), sv::EFI_DEVICE_PATH_PROTOCOL::kSize);
  EXPECT_EQ(sizeof(EFI_HII_PACKAGE_LIST_HEADER), sv::EFI_HII_PACKAGE_LIST_HEADER::kSize);
}

TEST(DriverConstantsTest, TextsMatchTheTable) {
  const std::u16string_view names[][2] = {
      {pcm::kConInVariable, sv::ConIn.name},
      {pcm::kConOutVariable, sv::ConOut.name},
      {pcm::kErrOutVariable, sv::ErrOut.name},
      {pcm::kConInDevVariable, sv::ConInDev.name},
      {pcm::kConOutDevVariable, sv::ConOutDev.name},
      {pcm::kErrOutDevVariable, sv::ErrOutDev.name},
      {DEBUG_CODE_VARIABLE_NAME, sv::DebugCodeVariable.name},
      {pcm::DriverNameTable[0].name, sv::DriverName},
  };
  for (const auto& [driver, table] : names)
    EXPECT_EQ(std::u16string(driver), std::u16string(table)) << std::string(table.begin(), table.end());

  // The signature is compared as the four bytes the table starts with.
  UINT32 signature = 0;
  std::memcpy(&signature, sv::FlashMapSignature, sizeof signature);
  EXPECT_EQ(pcm::FlashMapSignature, signature);
  // The terminate entry: the opcode, little-endian, then the length.
  EXPECT_EQ(BOOT_SCRIPT_TERMINATE_ENTRY[0] | BOOT_SCRIPT_TERMINATE_ENTRY[1] << 8, sv::BootScriptTerminateOpcode);
  EXPECT_EQ(BOOT_SCRIPT_TERMINATE_ENTRY[2], sv::BootScriptTerminateLength);
}

}  // namespace
