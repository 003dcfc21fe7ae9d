// OpenProtocol's attribute rules and CloseProtocol: which opens may share an interface, which
// claim it, and the records of who holds what. Several services open and close on behalf of
// their callers (HandleProtocol, UnloadImage), so the rules live here once.
#pragma once

#include "sim/core/firmware.h"

namespace sim {

// Opens that only look at an interface: they go away with it, where every other kind of open
// keeps an interface from being uninstalled. They leave no effect either.
inline constexpr UINT32 kPassiveOpens =
    EFI_OPEN_PROTOCOL_BY_HANDLE_PROTOCOL | EFI_OPEN_PROTOCOL_GET_PROTOCOL | EFI_OPEN_PROTOCOL_TEST_PROTOCOL;

[[nodiscard]] EFI_STATUS Open(Firmware& firmware, EFI_HANDLE handle, const EFI_GUID* protocol, void** interface,
                              EFI_HANDLE agent, EFI_HANDLE controller, UINT32 attributes);
[[nodiscard]] EFI_STATUS Close(Firmware& firmware, EFI_HANDLE handle, const EFI_GUID* protocol, EFI_HANDLE agent,
                               EFI_HANDLE controller);

}  // namespace sim
