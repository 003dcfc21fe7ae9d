// EFI_SMM_VARIABLE_PROTOCOL: the UEFI variable services as SMM code reaches them, in SMRAM's
// protocol database. The members take the runtime services' arguments.
#pragma once

#include "../tables/runtime_services.h"

inline constexpr EFI_GUID EFI_SMM_VARIABLE_PROTOCOL_GUID = {
    0xED32D533, 0x99E6, 0x4209, {0x9C, 0xC0, 0x2D, 0x72, 0xCD, 0xD9, 0x98, 0xA7}};

struct EFI_SMM_VARIABLE_PROTOCOL {
  EFI_GET_VARIABLE SmmGetVariable;
  EFI_GET_NEXT_VARIABLE_NAME SmmGetNextVariableName;
  EFI_SET_VARIABLE SmmSetVariable;
  EFI_QUERY_VARIABLE_INFO SmmQueryVariableInfo;
};
static_assert(sizeof(EFI_SMM_VARIABLE_PROTOCOL) == 0x20);

template <>
struct ProtocolGuid<EFI_SMM_VARIABLE_PROTOCOL> {
  static constexpr const EFI_GUID& value = EFI_SMM_VARIABLE_PROTOCOL_GUID;
};
