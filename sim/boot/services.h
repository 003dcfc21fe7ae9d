// The boot services, one EFIAPI function per member of EFI_BOOT_SERVICES, grouped by the file that
// implements them. Each reaches the live firmware through EnterService.
#pragma once

#include "platform/tables/boot_services.h"

namespace sim::boot {

// event_services.cpp
EFI_TPL EFIAPI RaiseTPL(EFI_TPL NewTpl);
// OldTpl is what the matching RaiseTPL returned; nested raises are undone in reverse order.
VOID EFIAPI RestoreTPL(EFI_TPL OldTpl);
// NotifyContext reaches NotifyFunction as a bare pointer, so what it points to must live as long
// as the event can fire.
[[nodiscard]] EFI_STATUS EFIAPI CreateEvent(UINT32 Type, EFI_TPL NotifyTpl, EFI_EVENT_NOTIFY NotifyFunction,
                                            VOID* NotifyContext, EFI_EVENT* Event);
// Events that share an EventGroup are signalled together; Firmware::ExitBootServices relies on
// this to reach its listeners.
[[nodiscard]] EFI_STATUS EFIAPI CreateEventEx(UINT32 Type, EFI_TPL NotifyTpl, EFI_EVENT_NOTIFY NotifyFunction,
                                              const VOID* NotifyContext, const EFI_GUID* EventGroup, EFI_EVENT* Event);
// TriggerTime counts in units of 100 ns, so one millisecond is 10000.
[[nodiscard]] EFI_STATUS EFIAPI SetTimer(EFI_EVENT Event, EFI_TIMER_DELAY Type, UINT64 TriggerTime);
// Index receives the array position of the event that ended the wait.
[[nodiscard]] EFI_STATUS EFIAPI WaitForEvent(UINTN NumberOfEvents, EFI_EVENT* Event, UINTN* Index);
[[nodiscard]] EFI_STATUS EFIAPI SignalEvent(EFI_EVENT Event);
[[nodiscard]] EFI_STATUS EFIAPI CloseEvent(EFI_EVENT Event);
// Finding the event signalled also clears it, so a second check straight after can report not
// ready.
[[nodiscard]] EFI_STATUS EFIAPI CheckEvent(EFI_EVENT Event);

// memory_services.cpp
[[nodiscard]] EFI_STATUS EFIAPI AllocatePages(EFI_ALLOCATE_TYPE Type, EFI_MEMORY_TYPE MemoryType, UINTN Pages,
                                              EFI_PHYSICAL_ADDRESS* Memory);
// UEFI pages are 4 KiB, so three pages are 12288 bytes.
[[nodiscard]] EFI_STATUS EFIAPI FreePages(EFI_PHYSICAL_ADDRESS Memory, UINTN Pages);
// Callers step through the map by *DescriptorSize, not by the size of the structure, and
// allocating or freeing memory afterwards makes the key stale for ExitBootServices.
[[nodiscard]] EFI_STATUS EFIAPI GetMemoryMap(UINTN* MemoryMapSize, EFI_MEMORY_DESCRIPTOR* MemoryMap, UINTN* MapKey,
                                             UINTN* DescriptorSize, UINT32* DescriptorVersion);
[[nodiscard]] EFI_STATUS EFIAPI AllocatePool(EFI_MEMORY_TYPE PoolType, UINTN Size, VOID** Buffer);
[[nodiscard]] EFI_STATUS EFIAPI FreePool(VOID* Buffer);

// install_services.cpp
[[nodiscard]] EFI_STATUS EFIAPI InstallProtocolInterface(EFI_HANDLE* Handle, const EFI_GUID* Protocol,
                                                         EFI_INTERFACE_TYPE InterfaceType, VOID* Interface);
// Passing the same pointer as old and new is legal and announces that the contents behind it
// changed.
[[nodiscard]] EFI_STATUS EFIAPI ReinstallProtocolInterface(EFI_HANDLE Handle, const EFI_GUID* Protocol,
                                                           VOID* OldInterface, VOID* NewInterface);
[[nodiscard]] EFI_STATUS EFIAPI UninstallProtocolInterface(EFI_HANDLE Handle, const EFI_GUID* Protocol,
                                                           VOID* Interface);
// The arguments after Handle are pairs of GUID and interface, ended by a null in the place of a
// GUID; without it the walk runs past the arguments.
[[nodiscard]] EFI_STATUS EFIAPI InstallMultipleProtocolInterfaces(EFI_HANDLE* Handle, ...);
[[nodiscard]] EFI_STATUS EFIAPI UninstallMultipleProtocolInterfaces(EFI_HANDLE Handle, ...);

// open_protocol_services.cpp
[[nodiscard]] EFI_STATUS EFIAPI HandleProtocol(EFI_HANDLE Handle, const EFI_GUID* Protocol, VOID** Interface);
// Attributes decides which of the two last handles must be valid, and only a test open may pass a
// null Interface.
[[nodiscard]] EFI_STATUS EFIAPI OpenProtocol(EFI_HANDLE Handle, const EFI_GUID* Protocol, VOID** Interface,
                                             EFI_HANDLE AgentHandle, EFI_HANDLE ControllerHandle, UINT32 Attributes);
[[nodiscard]] EFI_STATUS EFIAPI CloseProtocol(EFI_HANDLE Handle, const EFI_GUID* Protocol, EFI_HANDLE AgentHandle,
                                              EFI_HANDLE ControllerHandle);
// The entries come in a pool buffer that the caller frees with FreePool.
[[nodiscard]] EFI_STATUS EFIAPI OpenProtocolInformation(EFI_HANDLE Handle, const EFI_GUID* Protocol,
                                                        EFI_OPEN_PROTOCOL_INFORMATION_ENTRY** EntryBuffer,
                                                        UINTN* EntryCount);
// The caller frees the array, but not the GUIDs it points to, which stay the firmware's.
[[nodiscard]] EFI_STATUS EFIAPI ProtocolsPerHandle(EFI_HANDLE Handle, EFI_GUID*** ProtocolBuffer,
                                                   UINTN* ProtocolBufferCount);

// locate_services.cpp
[[nodiscard]] EFI_STATUS EFIAPI RegisterProtocolNotify(const EFI_GUID* Protocol, EFI_EVENT Event, VOID** Registration);
// BufferSize is in bytes, not handles: three handles take 24 bytes on a 64-bit platform. When the
// buffer is too small, the needed size is written back.
[[nodiscard]] EFI_STATUS EFIAPI LocateHandle(EFI_LOCATE_SEARCH_TYPE SearchType, const EFI_GUID* Protocol,
                                             VOID* SearchKey, UINTN* BufferSize, EFI_HANDLE* Buffer);
// Unlike LocateHandle, this counts handles, and the buffer is the caller's to free.
[[nodiscard]] EFI_STATUS EFIAPI LocateHandleBuffer(EFI_LOCATE_SEARCH_TYPE SearchType, const EFI_GUID* Protocol,
                                                   VOID* SearchKey, UINTN* NoHandles, EFI_HANDLE** Buffer);
// On success the caller's DevicePath pointer is moved on to the part that did not match, so a
// caller that needs the start keeps a copy.
[[nodiscard]] EFI_STATUS EFIAPI LocateDevicePath(const EFI_GUID* Protocol, EFI_DEVICE_PATH_PROTOCOL** DevicePath,
                                                 EFI_HANDLE* Device);
[[nodiscard]] EFI_STATUS EFIAPI LocateProtocol(const EFI_GUID* Protocol, VOID* Registration, VOID** Interface);

// configuration_table_services.cpp
[[nodiscard]] EFI_STATUS EFIAPI InstallConfigurationTable(const EFI_GUID* Guid, VOID* Table);

// image_services.cpp
[[nodiscard]] EFI_STATUS EFIAPI LoadImage(BOOLEAN BootPolicy, EFI_HANDLE ParentImageHandle,
                                          EFI_DEVICE_PATH_PROTOCOL* DevicePath, VOID* SourceBuffer, UINTN SourceSize,
                                          EFI_HANDLE* ImageHandle);
// Comes back when the image returns or calls Exit.
[[nodiscard]] EFI_STATUS EFIAPI StartImage(EFI_HANDLE ImageHandle, UINTN* ExitDataSize, CHAR16** ExitData);
// For a started image that exits itself, control goes back to its StartImage call and not to the
// line after this one.
[[nodiscard]] EFI_STATUS EFIAPI Exit(EFI_HANDLE ImageHandle, EFI_STATUS ExitStatus, UINTN ExitDataSize,
                                     CHAR16* ExitData);
[[nodiscard]] EFI_STATUS EFIAPI UnloadImage(EFI_HANDLE ImageHandle);

// driver_model_services.cpp
[[nodiscard]] EFI_STATUS EFIAPI ConnectController(EFI_HANDLE ControllerHandle, EFI_HANDLE* DriverImageHandle,
                                                  EFI_DEVICE_PATH_PROTOCOL* RemainingDevicePath, BOOLEAN Recursive);
// A null driver means all drivers that manage the controller, and a null child means all its
// children.
[[nodiscard]] EFI_STATUS EFIAPI DisconnectController(EFI_HANDLE ControllerHandle, EFI_HANDLE DriverImageHandle,
                                                     EFI_HANDLE ChildHandle);

// misc_services.cpp
[[nodiscard]] EFI_STATUS EFIAPI ExitBootServices(EFI_HANDLE ImageHandle, UINTN MapKey);
[[nodiscard]] EFI_STATUS EFIAPI GetNextMonotonicCount(UINT64* Count);
[[nodiscard]] EFI_STATUS EFIAPI Stall(UINTN Microseconds);
// Timeout is in seconds, and zero turns the watchdog off.
[[nodiscard]] EFI_STATUS EFIAPI SetWatchdogTimer(UINTN Timeout, UINT64 WatchdogCode, UINTN DataSize,
                                                 CHAR16* WatchdogData);
// The checksums in the tables' own headers do not come from here but from UpdateCrc in
// firmware.cpp.
[[nodiscard]] EFI_STATUS EFIAPI CalculateCrc32(const VOID* Data, UINTN DataSize, UINT32* Crc32);
// Source and destination may overlap.
VOID EFIAPI CopyMem(VOID* Destination, const VOID* Source, UINTN Length);
// Size comes before Value, the other way round from memset.
VOID EFIAPI SetMem(VOID* Buffer, UINTN Size, UINT8 Value);
// Fills the table's Reserved slot, so that a call through it is caught rather than a jump to null.
[[nodiscard]] EFI_STATUS EFIAPI Reserved();

}  // namespace sim::boot
