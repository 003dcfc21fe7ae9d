// The platform configuration database, reached through the firmware's EFI_PCD_PROTOCOL: one
// accessor per value width or operation, keyed by token space GUID and token number.
//
// Without the protocol every read answers 0 (null for pointers, 0 for sizes), PcdNextToken
// answers 0 (the walk is over) and writes change nothing.
#pragma once

#include "lib/driver_state.h"
#include "platform/protocols/pcd.h"

namespace pcm {

// Located on first use and kept once found; null while it cannot be located.
EFI_PCD_PROTOCOL* PcdServices();

UINT32 PcdRead32(const EFI_GUID& token_space, UINTN token);
UINT64 PcdRead64(const EFI_GUID& token_space, UINTN token);
// The database's own buffer: read it, never write or free it.
const void* PcdReadPointer(const EFI_GUID& token_space, UINTN token);
UINTN PcdReadSize(const EFI_GUID& token_space, UINTN token);
// The token after `token` in the space (0 asks for the first); 0 once the walk is over or the
// database refuses the step.
UINTN PcdNextToken(const EFI_GUID& token_space, UINTN token);

// Returns `value` whatever the database made of the write.
UINT32 PcdWrite32(const EFI_GUID& token_space, UINTN token, UINT32 value);
// EFI_NOT_FOUND when there is no database.
[[nodiscard]] EFI_STATUS PcdWrite64(const EFI_GUID& token_space, UINTN token, UINT64 value);

}  // namespace pcm
