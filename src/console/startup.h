// The start-up sequence that brings up the driver's support services in a fixed order before
// the console bindings are registered, and the shutdown sequence that undoes what they leave.
#pragma once

#include "platform/tables/system_table.h"

namespace pcm {

// Every start-up and shutdown step has this shape, whether or not it needs its arguments.
using SequenceStep = EFI_STATUS (*)(EFI_HANDLE image_handle, EFI_SYSTEM_TABLE* system_table);

[[nodiscard]] EFI_STATUS StartupSequence(EFI_HANDLE image_handle, EFI_SYSTEM_TABLE* system_table);
[[nodiscard]] EFI_STATUS ShutdownSequence(EFI_HANDLE image_handle, EFI_SYSTEM_TABLE* system_table);

// The process-wide firmware pointers every other part of the driver reads, written first.
[[nodiscard]] EFI_STATUS ServiceTablesStartup(EFI_HANDLE image_handle, EFI_SYSTEM_TABLE* system_table);
[[nodiscard]] EFI_STATUS RuntimeServicesStartup(EFI_HANDLE image_handle, EFI_SYSTEM_TABLE* system_table);

}  // namespace pcm
