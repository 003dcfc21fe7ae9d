// The console variables. ConIn, ConOut and ErrOut name the platform's active consoles and are
// only read; ConInDev, ConOutDev and ErrOutDev list the console devices that have started and
// are kept by the driver. Each holds a device path, one instance per device.
#pragma once

#include "platform/protocols/device_path.h"
#include "platform/tables/runtime_services.h"

namespace pcm {

inline constexpr CHAR16 kConInVariable[] = u"ConIn";
inline constexpr CHAR16 kConOutVariable[] = u"ConOut";
inline constexpr CHAR16 kErrOutVariable[] = u"ErrOut";
inline constexpr CHAR16 kConInDevVariable[] = u"ConInDev";
inline constexpr CHAR16 kConOutDevVariable[] = u"ConOutDev";
inline constexpr CHAR16 kErrOutDevVariable[] = u"ErrOutDev";

// Boot-service and runtime access, not non-volatile: the device lists are rebuilt every boot.
inline constexpr UINT32 kConsoleDevVariableAttributes = EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;

enum class ConsoleVarOp : UINT32 {
  Check = 0,   // is the device path listed? never writes
  Append = 1,  // add it as the last instance unless it is listed
  Remove = 2,  // take out every instance that counts as it
};

// A listed instance counts as `device_path` when identical to it, or when both lead to a
// display output of the same graphics controller (MatchByDisplayController).
//   Check:  EFI_SUCCESS when listed, EFI_NOT_FOUND when not or when the contents are malformed,
//           EFI_INVALID_PARAMETER for an absent or unreadable variable or a null path.
//   Append: EFI_SUCCESS without writing when listed; otherwise SetVariable's status for the
//           extended list (the path alone for an absent variable), or, with nothing written,
//           EFI_OUT_OF_RESOURCES for a null path, malformed contents or lack of pool, and the
//           read's failure for a variable that is present but cannot be read.
//   Remove: SetVariable's status for the remaining instances, or for deleting the variable
//           when none remains; EFI_SUCCESS without writing for malformed contents;
//           EFI_INVALID_PARAMETER for an absent or unreadable variable or a null path;
//           EFI_OUT_OF_RESOURCES, nothing written, when an instance cannot be taken out or the
//           remaining list cannot be built.
[[nodiscard]] EFI_STATUS ConsoleVarEdit(const CHAR16* name, const EFI_DEVICE_PATH_PROTOCOL* device_path,
                                        ConsoleVarOp op);

// The whole contents of a global variable as a new pool buffer, and their size in bytes.
// EFI_NOT_FOUND when the variable is absent, EFI_OUT_OF_RESOURCES when no pool is left, or
// GetVariable's failure; *contents and *size are written only on success.
[[nodiscard]] EFI_STATUS ReadGlobalVariable(const CHAR16* name, void** contents, UINT64* size);

// Walks the instances of `list`, which must be the caller's own copy (the walk writes to it
// and restores it). Check mode (`kept` unused): EFI_SUCCESS at the first instance that counts
// as `device_path`, else EFI_NOT_FOUND; an instance that cannot be copied is passed over.
// Remove mode: *kept receives the instances that do not count, in order (null when none
// does); EFI_OUT_OF_RESOURCES when an instance cannot be copied or the list cannot be built.
// A null list or device path, or a null `kept` in remove mode: EFI_INVALID_PARAMETER.
[[nodiscard]] EFI_STATUS EditInstances(EFI_DEVICE_PATH_PROTOCOL* list, const EFI_DEVICE_PATH_PROTOCOL* device_path,
                                       EFI_DEVICE_PATH_PROTOCOL** kept, bool remove);

// True when both paths lead to a display output (an ACPI _ADR node) and everything in front of
// it, and of a controller node directly before it, is byte for byte the same. A multi-instance
// path is judged by its first instance.
bool MatchByDisplayController(const EFI_DEVICE_PATH_PROTOCOL* a, const EFI_DEVICE_PATH_PROTOCOL* b);

}  // namespace pcm
