#include "sim/core/traced_tables.h"

#include "platform/protocols/hash.h"
#include "platform/protocols/hii_database.h"
#include "platform/protocols/hii_string.h"
#include "platform/protocols/pcd.h"
#include "platform/protocols/pointer_registry.h"
#include "platform/protocols/sku_query.h"
#include "platform/protocols/smm_base2.h"
#include "platform/protocols/smm_communication.h"
#include "platform/protocols/spi_access.h"
#include "platform/tables/dxe_services.h"
#include "platform/tables/smm_system_table.h"
#include "shared_values.h"
#include "sim/core/smm_code.h"
#include "sim/core/traced_member.h"

namespace sim {

namespace {

// The member's name is the one the trace shows, after the interface's (each Wrap's `prefix`).
#define PCM_TRACE(Type, Member) WrapMember<&Type::Member>(trace, table, prefix, #Member)
// The same for a member that returns a value rather than a status.
#define PCM_TRACE_VALUE(Type, Member) WrapMember<&Type::Member>(trace, table, prefix, #Member, Returns::Value)

void Wrap(CallTrace& trace, EFI_PCD_PROTOCOL& table) {
  constexpr const char* prefix = "Pcd.";
  PCM_TRACE(EFI_PCD_PROTOCOL, SetSku);
  PCM_TRACE_VALUE(EFI_PCD_PROTOCOL, Get8);
  PCM_TRACE_VALUE(EFI_PCD_PROTOCOL, Get16);
  PCM_TRACE_VALUE(EFI_PCD_PROTOCOL, Get32);
  PCM_TRACE_VALUE(EFI_PCD_PROTOCOL, Get64);
  PCM_TRACE_VALUE(EFI_PCD_PROTOCOL, GetPtr);
  PCM_TRACE_VALUE(EFI_PCD_PROTOCOL, GetBool);
  PCM_TRACE_VALUE(EFI_PCD_PROTOCOL, GetSize);
  PCM_TRACE(EFI_PCD_PROTOCOL, Set8);
  PCM_TRACE(EFI_PCD_PROTOCOL, Set16);
  PCM_TRACE(EFI_PCD_PROTOCOL, Set32);
  PCM_TRACE(EFI_PCD_PROTOCOL, Set64);
  PCM_TRACE(EFI_PCD_PROTOCOL, SetPtr);
  PCM_TRACE(EFI_PCD_PROTOCOL, SetBool);
  PCM_TRACE(EFI_PCD_PROTOCOL, CallbackOnSet);
  PCM_TRACE(EFI_PCD_PROTOCOL, CancelCallback);
  PCM_TRACE(EFI_PCD_PROTOCOL, GetNextToken);
  PCM_TRACE(EFI_PCD_PROTOCOL, GetNextTokenSpace);
}

void Wrap(CallTrace& trace, EFI_HASH_PROTOCOL& table) {
  constexpr const char* prefix = "Hash.";
  PCM_TRACE(EFI_HASH_PROTOCOL, GetHashSize);
  PCM_TRACE(EFI_HASH_PROTOCOL, Hash);
}

void Wrap(CallTrace& trace, EFI_HII_DATABASE_PROTOCOL& table) {
  constexpr const char* prefix = "HiiDatabase.";
  PCM_TRACE(EFI_HII_DATABASE_PROTOCOL, NewPackageList);
  PCM_TRACE(EFI_HII_DATABASE_PROTOCOL, RemovePackageList);
  PCM_TRACE(EFI_HII_DATABASE_PROTOCOL, UpdatePackageList);
  PCM_TRACE(EFI_HII_DATABASE_PROTOCOL, ListPackageLists);
  PCM_TRACE(EFI_HII_DATABASE_PROTOCOL, ExportPackageLists);
  PCM_TRACE(EFI_HII_DATABASE_PROTOCOL, GetPackageListHandle);
}

void Wrap(CallTrace& trace, EFI_HII_STRING_PROTOCOL& table) {
  constexpr const char* prefix = "HiiString.";
  PCM_TRACE(EFI_HII_STRING_PROTOCOL, NewString);
  PCM_TRACE(EFI_HII_STRING_PROTOCOL, GetString);
  PCM_TRACE(EFI_HII_STRING_PROTOCOL, SetString);
  PCM_TRACE(EFI_HII_STRING_PROTOCOL, GetLanguages);
  PCM_TRACE(EFI_HII_STRING_PROTOCOL, GetSecondaryLanguages);
}

void Wrap(CallTrace& trace, SKU_QUERY_PROTOCOL& table) {
  constexpr const char* prefix = "SkuQuery.";
  PCM_TRACE_VALUE(SKU_QUERY_PROTOCOL, ActiveSku);
}

void Wrap(CallTrace& trace, POINTER_REGISTRY_PROTOCOL& table) {
  constexpr const char* prefix = "PointerRegistry.";
  PCM_TRACE(POINTER_REGISTRY_PROTOCOL, Register);
  PCM_TRACE(POINTER_REGISTRY_PROTOCOL, Unregister);
}

void Wrap(CallTrace& trace, SPI_ACCESS_PROTOCOL& table) {
  constexpr const char* prefix = "SpiAccess.";
  PCM_TRACE(SPI_ACCESS_PROTOCOL, ReadSfdp);
  PCM_TRACE(SPI_ACCESS_PROTOCOL, ReadJedecId);
}

void Wrap(CallTrace& trace, EFI_SMM_COMMUNICATION_PROTOCOL& table) {
  constexpr const char* prefix = "SmmCommunication.";
  PCM_TRACE(EFI_SMM_COMMUNICATION_PROTOCOL, Communicate);
}

void Wrap(CallTrace& trace, EFI_SMM_SYSTEM_TABLE2& table) {
  constexpr const char* prefix = "Smst.";
  PCM_TRACE(EFI_SMM_SYSTEM_TABLE2, SmmAllocatePool);
  PCM_TRACE(EFI_SMM_SYSTEM_TABLE2, SmmFreePool);
  PCM_TRACE(EFI_SMM_SYSTEM_TABLE2, SmmInstallProtocolInterface);
  PCM_TRACE(EFI_SMM_SYSTEM_TABLE2, SmmUninstallProtocolInterface);
  PCM_TRACE(EFI_SMM_SYSTEM_TABLE2, SmmHandleProtocol);
  PCM_TRACE(EFI_SMM_SYSTEM_TABLE2, SmmRegisterProtocolNotify);
  PCM_TRACE(EFI_SMM_SYSTEM_TABLE2, SmmLocateHandle);
  PCM_TRACE(EFI_SMM_SYSTEM_TABLE2, SmmLocateProtocol);
  PCM_TRACE(EFI_SMM_SYSTEM_TABLE2, SmiHandlerRegister);
  PCM_TRACE(EFI_SMM_SYSTEM_TABLE2, SmiHandlerUnRegister);
  PCM_TRACE(EFI_SMM_SYSTEM_TABLE2, SmiManage);
}

void Wrap(CallTrace& trace, EFI_SMM_BASE2_PROTOCOL& table) {
  constexpr const char* prefix = "SmmBase2.";
  PCM_TRACE(EFI_SMM_BASE2_PROTOCOL, InSmm);
  PCM_TRACE(EFI_SMM_BASE2_PROTOCOL, GetSmstLocation);
}

void Wrap(CallTrace& trace, EFI_DXE_SERVICES& table) {
  constexpr const char* prefix = "Dxe.";
  PCM_TRACE(EFI_DXE_SERVICES, GetMemorySpaceDescriptor);
  PCM_TRACE(EFI_DXE_SERVICES, SetMemorySpaceAttributes);
  PCM_TRACE(EFI_DXE_SERVICES, GetMemorySpaceMap);
  PCM_TRACE(EFI_DXE_SERVICES, SetMemorySpaceCapabilities);
}

// Every instance of the interface on the handle database.
template <class Interface>
void WrapEach(CallTrace& trace, Firmware& firmware, const EFI_GUID& guid) {
  for (EFI_HANDLE handle : firmware.Handles())
    if (auto* table = static_cast<Interface*>(firmware.InterfaceOn(handle, guid))) Wrap(trace, *table);
}

}  // namespace

void WrapServiceTables(CallTrace& trace, EFI_BOOT_SERVICES& table, EFI_RUNTIME_SERVICES& runtime) {
  constexpr const char* prefix = "";
  PCM_TRACE_VALUE(EFI_BOOT_SERVICES, RaiseTPL);
  PCM_TRACE(EFI_BOOT_SERVICES, RestoreTPL);
  PCM_TRACE(EFI_BOOT_SERVICES, AllocatePages);
  PCM_TRACE(EFI_BOOT_SERVICES, FreePages);
  PCM_TRACE(EFI_BOOT_SERVICES, GetMemoryMap);
  PCM_TRACE(EFI_BOOT_SERVICES, AllocatePool);
  PCM_TRACE(EFI_BOOT_SERVICES, FreePool);
  PCM_TRACE(EFI_BOOT_SERVICES, CreateEvent);
  PCM_TRACE(EFI_BOOT_SERVICES, SetTimer);
  PCM_TRACE(EFI_BOOT_SERVICES, WaitForEvent);
  PCM_TRACE(EFI_BOOT_SERVICES, SignalEvent);
  PCM_TRACE(EFI_BOOT_SERVICES, CloseEvent);
  PCM_TRACE(EFI_BOOT_SERVICES, CheckEvent);
  PCM_TRACE(EFI_BOOT_SERVICES, InstallProtocolInterface);
  PCM_TRACE(EFI_BOOT_SERVICES, ReinstallProtocolInterface);
  PCM_TRACE(EFI_BOOT_SERVICES, UninstallProtocolInterface);
  PCM_TRACE(EFI_BOOT_SERVICES, HandleProtocol);
  PCM_TRACE(EFI_BOOT_SERVICES, RegisterProtocolNotify);
  PCM_TRACE(EFI_BOOT_SERVICES, LocateHandle);
  PCM_TRACE(EFI_BOOT_SERVICES, LocateDevicePath);
  PCM_TRACE(EFI_BOOT_SERVICES, InstallConfigurationTable);
  PCM_TRACE(EFI_BOOT_SERVICES, LoadImage);
  PCM_TRACE(EFI_BOOT_SERVICES, StartImage);
  PCM_TRACE(EFI_BOOT_SERVICES, Exit);
  PCM_TRACE(EFI_BOOT_SERVICES, UnloadImage);
  PCM_TRACE(EFI_BOOT_SERVICES, ExitBootServices);
  PCM_TRACE(EFI_BOOT_SERVICES, GetNextMonotonicCount);
  PCM_TRACE(EFI_BOOT_SERVICES, Stall);
  PCM_TRACE(EFI_BOOT_SERVICES, SetWatchdogTimer);
  PCM_TRACE(EFI_BOOT_SERVICES, ConnectController);
  PCM_TRACE(EFI_BOOT_SERVICES, DisconnectController);
  PCM_TRACE(EFI_BOOT_SERVICES, OpenProtocol);
  PCM_TRACE(EFI_BOOT_SERVICES, CloseProtocol);
  PCM_TRACE(EFI_BOOT_SERVICES, OpenProtocolInformation);
  PCM_TRACE(EFI_BOOT_SERVICES, ProtocolsPerHandle);
  PCM_TRACE(EFI_BOOT_SERVICES, LocateHandleBuffer);
  PCM_TRACE(EFI_BOOT_SERVICES, LocateProtocol);
  PCM_TRACE(EFI_BOOT_SERVICES, InstallMultipleProtocolInterfaces);
  PCM_TRACE(EFI_BOOT_SERVICES, UninstallMultipleProtocolInterfaces);
  PCM_TRACE(EFI_BOOT_SERVICES, CalculateCrc32);
  PCM_TRACE(EFI_BOOT_SERVICES, CopyMem);
  PCM_TRACE(EFI_BOOT_SERVICES, SetMem);
  PCM_TRACE(EFI_BOOT_SERVICES, CreateEventEx);
  {
    EFI_RUNTIME_SERVICES& table = runtime;
    PCM_TRACE(EFI_RUNTIME_SERVICES, GetTime);
    PCM_TRACE(EFI_RUNTIME_SERVICES, SetTime);
    PCM_TRACE(EFI_RUNTIME_SERVICES, GetWakeupTime);
    PCM_TRACE(EFI_RUNTIME_SERVICES, SetWakeupTime);
    PCM_TRACE(EFI_RUNTIME_SERVICES, SetVirtualAddressMap);
    PCM_TRACE(EFI_RUNTIME_SERVICES, ConvertPointer);
    PCM_TRACE(EFI_RUNTIME_SERVICES, GetVariable);
    PCM_TRACE(EFI_RUNTIME_SERVICES, GetNextVariableName);
    PCM_TRACE(EFI_RUNTIME_SERVICES, SetVariable);
    PCM_TRACE(EFI_RUNTIME_SERVICES, GetNextHighMonotonicCount);
    PCM_TRACE(EFI_RUNTIME_SERVICES, ResetSystem);
    PCM_TRACE(EFI_RUNTIME_SERVICES, UpdateCapsule);
    PCM_TRACE(EFI_RUNTIME_SERVICES, QueryCapsuleCapabilities);
    PCM_TRACE(EFI_RUNTIME_SERVICES, QueryVariableInfo);
  }
}

void WrapModuleInterfaces(CallTrace& trace, Firmware& firmware) {
  WrapEach<EFI_PCD_PROTOCOL>(trace, firmware, shared_values::EFI_PCD_PROTOCOL_GUID);
  WrapEach<EFI_HASH_PROTOCOL>(trace, firmware, shared_values::EFI_HASH_PROTOCOL_GUID);
  WrapEach<EFI_HII_DATABASE_PROTOCOL>(trace, firmware, shared_values::EFI_HII_DATABASE_PROTOCOL_GUID);
  WrapEach<EFI_HII_STRING_PROTOCOL>(trace, firmware, shared_values::EFI_HII_STRING_PROTOCOL_GUID);
  WrapEach<SKU_QUERY_PROTOCOL>(trace, firmware, shared_values::SkuQueryProtocolGuid);
  WrapEach<POINTER_REGISTRY_PROTOCOL>(trace, firmware, shared_values::PointerRegistryGuid);
  WrapEach<SPI_ACCESS_PROTOCOL>(trace, firmware, shared_values::SpiAccessProtocolGuid);
  WrapEach<EFI_SMM_COMMUNICATION_PROTOCOL>(trace, firmware, shared_values::EFI_SMM_COMMUNICATION_PROTOCOL_GUID);
  for (EFI_HANDLE handle : firmware.Handles()) {
    auto* base =
        static_cast<EFI_SMM_BASE2_PROTOCOL*>(firmware.InterfaceOn(handle, shared_values::EFI_SMM_BASE2_PROTOCOL_GUID));
    if (base == nullptr) continue;
    // Asked before wrapping, so that the simulator's own question stays out of the trace, and as
    // SMM code asks it: outside SMM the table has no location.
    EFI_SMM_SYSTEM_TABLE2* smst = nullptr;
    EFI_STATUS located = [&] {
      SmmCode asking(firmware, SmmCode::Kind::EntryPoint, "the call trace");
      return base->GetSmstLocation(base, &smst);
    }();
    if (!EFI_ERROR(located) && smst != nullptr) {
      trace.OnEnd([smst] { UpdateTableCrc(smst->Hdr); });  // after its members are back
      Wrap(trace, *smst);
      UpdateTableCrc(smst->Hdr);
    }
    Wrap(trace, *base);
  }
  for (EFI_CONFIGURATION_TABLE& entry : firmware.ConfigurationTables())
    if (entry.VendorGuid == shared_values::EFI_DXE_SERVICES_TABLE_GUID) {
      auto* dxe = static_cast<EFI_DXE_SERVICES*>(entry.VendorTable);
      trace.OnEnd([dxe] { UpdateTableCrc(dxe->Hdr); });  // after its members are back
      Wrap(trace, *dxe);
      UpdateTableCrc(dxe->Hdr);
    }
}

#undef PCM_TRACE
#undef PCM_TRACE_VALUE

}  // namespace sim
