// Installed inside SMM, with a null interface, when the runtime phase begins: the first as boot
// services end, the second when a legacy operating system is booted instead.
#pragma once

#include "../guid.h"

inline constexpr EFI_GUID SMM_EXIT_BOOT_SERVICES_PROTOCOL_GUID = {
    0x296EB418, 0xC4C8, 0x4E05, {0xAB, 0x59, 0x39, 0xE8, 0xAF, 0x56, 0xF0, 0x0A}};
inline constexpr EFI_GUID SMM_LEGACY_BOOT_PROTOCOL_GUID = {
    0x85A8AB57, 0x0644, 0x4110, {0x85, 0x0F, 0x98, 0x13, 0x22, 0x04, 0x70, 0x70}};
