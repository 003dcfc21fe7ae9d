// Installing, replacing and removing protocol interfaces: notifications of new interfaces, and
// the removal rules that ask the drivers holding an interface to let go first. The firmware's
// own set-up, the install services and the image services all build on these.
#pragma once

#include "sim/core/firmware.h"

namespace sim {

// InstallProtocolInterface without its interface type: a null *handle gets a new handle, and
// the protocol's notifications are signalled.
[[nodiscard]] EFI_STATUS InstallInterface(Firmware& firmware, EFI_HANDLE* handle, const EFI_GUID* protocol,
                                          void* interface);
// ReinstallProtocolInterface: the drivers holding the old interface are stopped, and every
// driver is offered the controller again once the new one is in place.
[[nodiscard]] EFI_STATUS ReinstallInterface(Firmware& firmware, EFI_HANDLE handle, const EFI_GUID* protocol,
                                            void* old_interface, void* new_interface);
// UninstallProtocolInterface, leaving an empty handle in place when `keep_empty_handle` is set
// (UninstallMultipleProtocolInterfaces decides on the handle only once every pair is done).
[[nodiscard]] EFI_STATUS UninstallInterface(Firmware& firmware, EFI_HANDLE handle, const EFI_GUID* protocol,
                                            void* interface, bool keep_empty_handle = false);
void DestroyHandleIfEmpty(Firmware& firmware, EFI_HANDLE handle);

}  // namespace sim
