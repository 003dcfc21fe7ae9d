// Lookups the driver makes in memory rather than through a firmware service (configuration
// tables, HOBs, flash regions), told to a host-only watcher so that the simulator can show what
// the driver looked for and what it found. Nothing of it is in the image.
#pragma once

#include "platform/guid.h"
#include "platform/status.h"

namespace pcm {

enum class LookupKind : UINT8 { ConfigurationTable, Hob, FlashRegion };

#if defined(PCM_HOST)
// Called, when set, with each lookup's kind, the GUID looked for, the instance (1 for kinds
// that have none) and its status. Not driver state: it is set from outside before the load.
using LookupWatcher = void (*)(LookupKind kind, const EFI_GUID& guid, UINTN instance, EFI_STATUS status);
inline constinit LookupWatcher LookupWatch = nullptr;
#endif

inline void LookupMade([[maybe_unused]] LookupKind kind, [[maybe_unused]] const EFI_GUID& guid,
                       [[maybe_unused]] UINTN instance, [[maybe_unused]] EFI_STATUS status) {
#if defined(PCM_HOST)
  if (LookupWatch != nullptr) LookupWatch(kind, guid, instance, status);
#endif
}

}  // namespace pcm
