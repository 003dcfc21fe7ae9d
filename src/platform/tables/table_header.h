// EFI_TABLE_HEADER, the common prefix of the system, boot services and runtime services tables.
#pragma once

#include "../types.h"

struct EFI_TABLE_HEADER {
  UINT64 Signature;
  UINT32 Revision;
  UINT32 HeaderSize;
  UINT32 CRC32;
  UINT32 Reserved;
};
static_assert(sizeof(EFI_TABLE_HEADER) == 24);

constexpr UINT32 EfiRevision(UINT32 major, UINT32 minor) { return (major << 16) | minor; }

inline constexpr UINT32 EFI_2_70_SYSTEM_TABLE_REVISION = EfiRevision(2, 70);
inline constexpr UINT32 EFI_2_100_SYSTEM_TABLE_REVISION = EfiRevision(2, 100);
