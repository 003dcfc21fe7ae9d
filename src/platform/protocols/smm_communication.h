// EFI_SMM_COMMUNICATION_PROTOCOL: hands a buffer from DXE to the SMI handler registered for the
// buffer's header GUID.
#pragma once

#include "../guid.h"

inline constexpr EFI_GUID EFI_SMM_COMMUNICATION_PROTOCOL_GUID = {
    0xC68ED8E2, 0x9DC6, 0x4CBD, {0x9D, 0x94, 0xDB, 0x65, 0xAC, 0xC5, 0xC3, 0x32}};

// Followed by MessageLength bytes of message data at offset 24.
struct EFI_SMM_COMMUNICATE_HEADER {
  EFI_GUID HeaderGuid;
  UINTN MessageLength;
};
static_assert(offsetof(EFI_SMM_COMMUNICATE_HEADER, MessageLength) == 16);
static_assert(sizeof(EFI_SMM_COMMUNICATE_HEADER) == 24);

struct EFI_SMM_COMMUNICATION_PROTOCOL;

// CommSize, when given, is the whole buffer's size in and the bytes the handler returned out.
typedef EFI_STATUS(EFIAPI* EFI_SMM_COMMUNICATE2)(const EFI_SMM_COMMUNICATION_PROTOCOL* This, VOID* CommBuffer,
                                                 UINTN* CommSize);

struct EFI_SMM_COMMUNICATION_PROTOCOL {
  EFI_SMM_COMMUNICATE2 Communicate;
};
static_assert(sizeof(EFI_SMM_COMMUNICATION_PROTOCOL) == 8);

template <>
struct ProtocolGuid<EFI_SMM_COMMUNICATION_PROTOCOL> {
  static constexpr const EFI_GUID& value = EFI_SMM_COMMUNICATION_PROTOCOL_GUID;
};
