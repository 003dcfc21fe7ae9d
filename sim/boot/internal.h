// The protocol and driver model rules that several boot services build on (an uninstall
// disconnects, an exclusive open disconnects, UnloadImage releases opens).
#pragma once

#include <cstddef>
#include <string>

#include "sim/core/service_entry.h"

namespace sim {

std::string MemoryTypeName(EFI_MEMORY_TYPE type);

// InstallProtocolInterface without its interface type: a null *handle gets a new handle, and
// the protocol's notifications are signalled.
EFI_STATUS InstallInterface(Firmware& firmware, EFI_HANDLE* handle, const EFI_GUID* protocol, void* interface);
// UninstallProtocolInterface, leaving an empty handle in place when `keep_empty_handle` is set
// (UninstallMultipleProtocolInterfaces decides on the handle only once every pair is done).
EFI_STATUS UninstallInterface(Firmware& firmware, EFI_HANDLE handle, const EFI_GUID* protocol, void* interface,
                              bool keep_empty_handle = false);
void DestroyHandleIfEmpty(Firmware& firmware, EFI_HANDLE handle);

// Opens that only look at an interface: they go away with it, where every other kind of open
// keeps an interface from being uninstalled. They leave no effect either.
inline constexpr UINT32 kPassiveOpens =
    EFI_OPEN_PROTOCOL_BY_HANDLE_PROTOCOL | EFI_OPEN_PROTOCOL_GET_PROTOCOL | EFI_OPEN_PROTOCOL_TEST_PROTOCOL;

EFI_STATUS Open(Firmware& firmware, EFI_HANDLE handle, const EFI_GUID* protocol, void** interface, EFI_HANDLE agent,
                EFI_HANDLE controller, UINT32 attributes);
EFI_STATUS Close(Firmware& firmware, EFI_HANDLE handle, const EFI_GUID* protocol, EFI_HANDLE agent,
                 EFI_HANDLE controller);

// `driver_images` is null or a null-terminated array of driver binding handles to try first.
EFI_STATUS Connect(Firmware& firmware, EFI_HANDLE controller, EFI_HANDLE* driver_images,
                   EFI_DEVICE_PATH_PROTOCOL* remaining_path, bool recursive);
EFI_STATUS Disconnect(Firmware& firmware, EFI_HANDLE controller, EFI_HANDLE driver_image, EFI_HANDLE child);

EFI_STATUS UnloadImage(Firmware& firmware, EFI_HANDLE image);

}  // namespace sim
