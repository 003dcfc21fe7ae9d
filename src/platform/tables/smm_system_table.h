// EFI_SMM_SYSTEM_TABLE2: the services an SMM driver uses inside SMRAM, members in PI order.
// The memory and protocol members share the boot services' signatures.
#pragma once

#include "../protocols/smm_cpu_io2.h"
#include "boot_services.h"
#include "configuration_table.h"

// Four characters in a 64-bit field, so the upper four bytes are zero.
inline constexpr UINT64 SMM_SMST_SIGNATURE = 0x54534D53;  // "SMST"

// Declared ahead because the next function type takes a pointer to the table that itself holds
// that function.
struct EFI_SMM_SYSTEM_TABLE2;

// Differs from the boot service of the same purpose by taking the system table and the table's
// size in bytes.
typedef EFI_STATUS(EFIAPI* EFI_SMM_INSTALL_CONFIGURATION_TABLE2)(const EFI_SMM_SYSTEM_TABLE2* SystemTable,
                                                                 const EFI_GUID* Guid, VOID* Table, UINTN TableSize);

typedef VOID(EFIAPI* EFI_AP_PROCEDURE)(VOID* ProcedureArgument);
// Runs Procedure on the processor numbered CpuNumber, which must be another one than the caller's.
typedef EFI_STATUS(EFIAPI* EFI_SMM_STARTUP_THIS_AP)(EFI_AP_PROCEDURE Procedure, UINTN CpuNumber, VOID* ProcArguments);

typedef EFI_STATUS(EFIAPI* EFI_SMM_NOTIFY_FN)(const EFI_GUID* Protocol, VOID* Interface, EFI_HANDLE Handle);
// A NULL Function with an existing *Registration withdraws that registration.
typedef EFI_STATUS(EFIAPI* EFI_SMM_REGISTER_PROTOCOL_NOTIFY)(const EFI_GUID* Protocol, EFI_SMM_NOTIFY_FN Function,
                                                             VOID** Registration);

// CommBuffer and its size carry a request in and the reply out; both can be NULL when the
// interrupt brought no communication.
typedef EFI_STATUS(EFIAPI* EFI_SMM_HANDLER_ENTRY_POINT2)(EFI_HANDLE DispatchHandle, const VOID* Context,
                                                         VOID* CommBuffer, UINTN* CommBufferSize);
// HandlerType picks the handlers to run; NULL means the root handlers.
typedef EFI_STATUS(EFIAPI* EFI_SMM_INTERRUPT_MANAGE)(const EFI_GUID* HandlerType, const VOID* Context, VOID* CommBuffer,
                                                     UINTN* CommBufferSize);
// The DispatchHandle written here is the key SmiHandlerUnRegister needs later, so the driver must
// keep it to withdraw its handler.
typedef EFI_STATUS(EFIAPI* EFI_SMM_INTERRUPT_REGISTER)(EFI_SMM_HANDLER_ENTRY_POINT2 Handler,
                                                       const EFI_GUID* HandlerType, EFI_HANDLE* DispatchHandle);
typedef EFI_STATUS(EFIAPI* EFI_SMM_INTERRUPT_UNREGISTER)(EFI_HANDLE DispatchHandle);

struct EFI_SMM_SYSTEM_TABLE2 {
  EFI_TABLE_HEADER Hdr;
  CHAR16* SmmFirmwareVendor;
  // Four padding bytes follow, which moves the next pointer from 0x24 to 0x28.
  UINT32 SmmFirmwareRevision;

  EFI_SMM_INSTALL_CONFIGURATION_TABLE2 SmmInstallConfigurationTable;

  // Embedded by value, not by pointer: it fills 0x30 to 0x4F, so a change in its size would shift
  // the members after it.
  EFI_SMM_CPU_IO2_PROTOCOL SmmIo;

  EFI_ALLOCATE_POOL SmmAllocatePool;
  EFI_FREE_POOL SmmFreePool;
  EFI_ALLOCATE_PAGES SmmAllocatePages;
  EFI_FREE_PAGES SmmFreePages;

  EFI_SMM_STARTUP_THIS_AP SmmStartupThisAp;

  // A zero-based index below NumberOfCpus, meaningful while SMM code is running.
  UINTN CurrentlyExecutingCpu;
  UINTN NumberOfCpus;
  // This array and CpuSaveState are both indexed by processor number, giving the size and address
  // of that processor's save state.
  UINTN* CpuSaveStateSize;
  VOID** CpuSaveState;

  UINTN NumberOfTableEntries;
  EFI_CONFIGURATION_TABLE* SmmConfigurationTable;

  EFI_INSTALL_PROTOCOL_INTERFACE SmmInstallProtocolInterface;
  EFI_UNINSTALL_PROTOCOL_INTERFACE SmmUninstallProtocolInterface;
  EFI_HANDLE_PROTOCOL SmmHandleProtocol;
  EFI_SMM_REGISTER_PROTOCOL_NOTIFY SmmRegisterProtocolNotify;
  EFI_LOCATE_HANDLE SmmLocateHandle;
  EFI_LOCATE_PROTOCOL SmmLocateProtocol;

  EFI_SMM_INTERRUPT_MANAGE SmiManage;
  EFI_SMM_INTERRUPT_REGISTER SmiHandlerRegister;
  EFI_SMM_INTERRUPT_UNREGISTER SmiHandlerUnRegister;
};
static_assert(offsetof(EFI_SMM_SYSTEM_TABLE2, SmmFirmwareRevision) == 0x20);
static_assert(offsetof(EFI_SMM_SYSTEM_TABLE2, SmmInstallConfigurationTable) == 0x28);
static_assert(offsetof(EFI_SMM_SYSTEM_TABLE2, SmmIo) == 0x30);
static_assert(offsetof(EFI_SMM_SYSTEM_TABLE2, SmmAllocatePool) == 0x50);
static_assert(offsetof(EFI_SMM_SYSTEM_TABLE2, SmmFreePool) == 0x58);
static_assert(offsetof(EFI_SMM_SYSTEM_TABLE2, SmmStartupThisAp) == 0x70);
static_assert(offsetof(EFI_SMM_SYSTEM_TABLE2, NumberOfTableEntries) == 0x98);
// The table count at 0x98 and its pointer at 0xA0 place this at 0xA8.
static_assert(offsetof(EFI_SMM_SYSTEM_TABLE2, SmmInstallProtocolInterface) == 0xA8);
static_assert(offsetof(EFI_SMM_SYSTEM_TABLE2, SmmRegisterProtocolNotify) == 0xC0);
static_assert(offsetof(EFI_SMM_SYSTEM_TABLE2, SmmLocateProtocol) == 0xD0);
static_assert(offsetof(EFI_SMM_SYSTEM_TABLE2, SmiHandlerUnRegister) == 0xE8);
static_assert(sizeof(EFI_SMM_SYSTEM_TABLE2) == 0xF0);
