// The two interfaces this driver shares with other firmware modules, each found or created: a
// module that starts first installs it with fixed defaults, later ones only locate it.
#pragma once

#include "lib/driver_state.h"
#include "lib/list.h"
#include "platform/protocols/shared_interfaces.h"
#include "platform/tables/system_table.h"

namespace pcm {

extern ListEntry* SharedList;
extern SHARED_STATE_RECORD* SharedState;

// The start-up steps: the list through the SMM system table inside SMM and boot services
// outside it; the record through boot services.
[[nodiscard]] EFI_STATUS SharedListStartup(EFI_HANDLE image_handle, EFI_SYSTEM_TABLE* system_table);
[[nodiscard]] EFI_STATUS SharedStateStartup(EFI_HANDLE image_handle, EFI_SYSTEM_TABLE* system_table);

}  // namespace pcm
