// The request format of the platform's SMM lock box service, sent through
// EFI_SMM_COMMUNICATION_PROTOCOL under this header GUID. After the communication header comes a
// parameter header (the command, the request's length from the command on, and the status the
// service answers with), then the command's own fields.
#pragma once

#include "protocols/smm_communication.h"

inline constexpr EFI_GUID SMM_LOCK_BOX_COMMUNICATION_GUID = {
    0x2A3CFEBD, 0x27E8, 0x4D0A, {0x8B, 0x79, 0xD6, 0x88, 0xC2, 0xA3, 0xE1, 0xC0}};

inline constexpr UINT32 SMM_LOCK_BOX_COMMAND_SAVE = 1;
inline constexpr UINT32 SMM_LOCK_BOX_COMMAND_RESTORE = 3;
inline constexpr UINT32 SMM_LOCK_BOX_COMMAND_SET_ATTRIBUTES = 4;

// The only attribute: the content may be restored to the address it was saved from.
inline constexpr UINT64 LOCK_BOX_ATTRIBUTE_RESTORE_IN_PLACE = 1;

struct SMM_LOCK_BOX_PARAMETER_HEADER {
  UINT32 Command;
  UINT32 DataLength;
  UINT64 ReturnStatus;
};
static_assert(sizeof(SMM_LOCK_BOX_PARAMETER_HEADER) == 16);

// Save and restore alike. A restore to Buffer 0 goes to where the content was saved from; its
// Length is the buffer's size in (0 for none) and the content's size out.
struct SMM_LOCK_BOX_PARAMETER_TRANSFER {
  SMM_LOCK_BOX_PARAMETER_HEADER Header;
  EFI_GUID Guid;
  EFI_PHYSICAL_ADDRESS Buffer;
  UINT64 Length;
};
static_assert(offsetof(SMM_LOCK_BOX_PARAMETER_TRANSFER, Guid) == 16);
static_assert(offsetof(SMM_LOCK_BOX_PARAMETER_TRANSFER, Buffer) == 32);
static_assert(sizeof(SMM_LOCK_BOX_PARAMETER_TRANSFER) == 48);

struct SMM_LOCK_BOX_PARAMETER_SET_ATTRIBUTES {
  SMM_LOCK_BOX_PARAMETER_HEADER Header;
  EFI_GUID Guid;
  UINT64 Attributes;
};
static_assert(sizeof(SMM_LOCK_BOX_PARAMETER_SET_ATTRIBUTES) == 40);
