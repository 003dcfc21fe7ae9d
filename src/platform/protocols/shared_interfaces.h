// Interfaces that several firmware modules share: the first module to start installs each one
// with fixed defaults, the others locate it. Their layouts are fixed by the modules that read
// them.
#pragma once

#include "../guid.h"

// The interface is a list head: a forward link followed by a back link.
inline constexpr EFI_GUID SHARED_LIST_PROTOCOL_GUID = {
    0xF4540D21, 0x18C6, 0x4E74, {0xBC, 0x2D, 0x3C, 0x6F, 0xA0, 0x8D, 0x8B, 0xC6}};

// The interface is a SHARED_STATE_RECORD.
inline constexpr EFI_GUID SHARED_STATE_PROTOCOL_GUID = {
    0xDA8A55E4, 0x4940, 0x4AF9, {0x9F, 0x36, 0x2D, 0xB4, 0x3E, 0xC2, 0x82, 0x59}};

struct SHARED_STATE_RECORD {
  UINT8 Flags[5];
  UINT8 Reserved[3];
  UINT64 Values[2];
};
static_assert(offsetof(SHARED_STATE_RECORD, Values) == 8);
static_assert(sizeof(SHARED_STATE_RECORD) == 24);

// An interface of another module that this driver waits for; its contents are the provider's.
inline constexpr EFI_GUID WATCHED_PROTOCOL_GUID = {
    0x8BFFF2C1, 0x0BB8, 0x47FD, {0x9F, 0x6A, 0xAE, 0xC1, 0x01, 0xAC, 0xBE, 0x6E}};
