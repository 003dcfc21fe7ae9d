// The SKU module's interface: which of the board's SKUs this machine is. Its consumers call only
// the third member.
#pragma once

#include "../guid.h"

inline constexpr EFI_GUID SKU_QUERY_PROTOCOL_GUID = {
    0x5BE40F57, 0xFA68, 0x4610, {0xBB, 0xBF, 0xE9, 0xC5, 0xFC, 0xDA, 0xD3, 0x65}};

// The active SKU number.
typedef UINTN(EFIAPI* SKU_QUERY_ACTIVE_SKU)(VOID);

struct SKU_QUERY_PROTOCOL {
  // The SKU module's own members.
  VOID* ProviderMembers[2];
  SKU_QUERY_ACTIVE_SKU ActiveSku;
};
static_assert(offsetof(SKU_QUERY_PROTOCOL, ActiveSku) == 0x10);

template <>
struct ProtocolGuid<SKU_QUERY_PROTOCOL> {
  static constexpr const EFI_GUID& value = SKU_QUERY_PROTOCOL_GUID;
};
