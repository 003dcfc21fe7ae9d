// EFI_SMM_BASE2_PROTOCOL: tells a driver whether it runs inside SMRAM and, there, where the SMM
// system table is.
#pragma once

#include "../tables/smm_system_table.h"

inline constexpr EFI_GUID EFI_SMM_BASE2_PROTOCOL_GUID = {
    0xF4CCBFB7, 0xF6E0, 0x47FD, {0x9D, 0xD4, 0x10, 0xA8, 0xF1, 0x50, 0xC1, 0x91}};

struct EFI_SMM_BASE2_PROTOCOL;

typedef EFI_STATUS(EFIAPI* EFI_SMM_INSIDE_OUT2)(const EFI_SMM_BASE2_PROTOCOL* This, BOOLEAN* InSmram);
// Fails with EFI_UNSUPPORTED when called outside SMM.
typedef EFI_STATUS(EFIAPI* EFI_SMM_GET_SMST_LOCATION2)(const EFI_SMM_BASE2_PROTOCOL* This,
                                                       EFI_SMM_SYSTEM_TABLE2** Smst);

struct EFI_SMM_BASE2_PROTOCOL {
  EFI_SMM_INSIDE_OUT2 InSmm;
  EFI_SMM_GET_SMST_LOCATION2 GetSmstLocation;
};
static_assert(sizeof(EFI_SMM_BASE2_PROTOCOL) == 16);

template <>
struct ProtocolGuid<EFI_SMM_BASE2_PROTOCOL> {
  static constexpr const EFI_GUID& value = EFI_SMM_BASE2_PROTOCOL_GUID;
};
