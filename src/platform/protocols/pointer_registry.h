// The runtime pointer registry of another firmware module: it keeps the addresses of pointer
// variables whose contents it converts to virtual addresses when the operating system asks.
#pragma once

#include "../guid.h"

inline constexpr EFI_GUID POINTER_REGISTRY_PROTOCOL_GUID = {
    0x1C2E4602, 0xE3BA, 0x4B07, {0xE3, 0xB8, 0x35, 0x55, 0xA5, 0x1C, 0x61, 0x3A}};

// Each takes the address of a pointer variable, not the pointer's value.
typedef EFI_STATUS(EFIAPI* POINTER_REGISTRY_REGISTER)(VOID** PointerAddress);
typedef EFI_STATUS(EFIAPI* POINTER_REGISTRY_UNREGISTER)(VOID** PointerAddress);

struct POINTER_REGISTRY_PROTOCOL {
  // The registry module's own members, which its consumers do not call.
  VOID* ProviderMembers[2];
  POINTER_REGISTRY_REGISTER Register;
  POINTER_REGISTRY_UNREGISTER Unregister;
};
static_assert(offsetof(POINTER_REGISTRY_PROTOCOL, Register) == 0x10);
static_assert(sizeof(POINTER_REGISTRY_PROTOCOL) == 0x20);
