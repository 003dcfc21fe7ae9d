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

#if defined(PCM_HOST)
// Host builds only, so that a test can tell which step made what it sees: called, when set,
// with each step's number (its place in the start-up table, from 1) and its function before the
// step runs. Not driver state: it is set from outside before the load and survives it.
using StartupStepWatcher = void (*)(UINTN number, SequenceStep run);
extern StartupStepWatcher StartupStepWatch;
// The same, called once the sequence has ended, however it ended.
using StartupEndWatcher = void (*)();
extern StartupEndWatcher StartupEndWatch;
#endif

}  // namespace pcm
