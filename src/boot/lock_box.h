// Lock boxes: copies of memory that the platform's lock box service keeps in SMRAM, reached
// through the SMM communication protocol from outside SMM, and inside SMM through the SMM system
// table's SmiManage, which calls the service's handler without leaving SMM. Each operation sends
// one request and answers with the status the service wrote into it; a service that leaves the
// request untouched, or that is not there inside SMM, answers all ones (0xFFFFFFFFFFFFFFFF),
// which reads as an error.
#pragma once

#include "platform/guid.h"

namespace pcm {

// EFI_INVALID_PARAMETER for a null GUID or buffer or a length of 0, and EFI_NOT_STARTED outside
// SMM without the communication protocol, both before anything is sent.
[[nodiscard]] EFI_STATUS LockBoxSave(const EFI_GUID* guid, const void* buffer, UINTN length);

// With neither a buffer nor a length the content goes back to the address it was saved from (a
// lock box whose attributes allow that). `length` is the buffer's size in and, out, whatever the
// service wrote back. One without the other is EFI_INVALID_PARAMETER, and nothing is sent.
[[nodiscard]] EFI_STATUS LockBoxRestore(const EFI_GUID* guid, void* buffer, UINTN* length);

// Only LOCK_BOX_ATTRIBUTE_RESTORE_IN_PLACE may be set; any other bit is EFI_INVALID_PARAMETER.
[[nodiscard]] EFI_STATUS LockBoxSetAttributes(const EFI_GUID* guid, UINT64 attributes);

}  // namespace pcm
