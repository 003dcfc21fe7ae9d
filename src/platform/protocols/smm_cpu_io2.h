// EFI_SMM_CPU_IO2_PROTOCOL: memory and I/O accesses from inside SMM. The SMM system table embeds
// one as its SmmIo member.
#pragma once

#include "../guid.h"

// Describes register access for SMM code: two pairs of read and write functions with one shared
// signature, Mem for memory addresses and Io for ports.
inline constexpr EFI_GUID EFI_SMM_CPU_IO2_PROTOCOL_GUID = {
    0x3242A9D8, 0xCE70, 0x4AA0, {0x95, 0x5D, 0x5E, 0x7B, 0x14, 0x0D, 0xE4, 0xD2}};

// Each value is the base-2 logarithm of the width in bytes: SMM_IO_UINT32 is 2, and 1 << 2 is 4.
enum EFI_SMM_IO_WIDTH : UINT32 { SMM_IO_UINT8, SMM_IO_UINT16, SMM_IO_UINT32, SMM_IO_UINT64 };
static_assert(sizeof(EFI_SMM_IO_WIDTH) == 4);

struct EFI_SMM_CPU_IO2_PROTOCOL;

// Count is in units of Width, so 3 with SMM_IO_UINT32 needs a Buffer of 12 bytes.
typedef EFI_STATUS(EFIAPI* EFI_SMM_CPU_IO2)(const EFI_SMM_CPU_IO2_PROTOCOL* This, EFI_SMM_IO_WIDTH Width,
                                            UINT64 Address, UINTN Count, VOID* Buffer);

struct EFI_SMM_IO_ACCESS2 {
  EFI_SMM_CPU_IO2 Read;
  EFI_SMM_CPU_IO2 Write;
};

struct EFI_SMM_CPU_IO2_PROTOCOL {
  EFI_SMM_IO_ACCESS2 Mem;
  EFI_SMM_IO_ACCESS2 Io;
};
static_assert(offsetof(EFI_SMM_CPU_IO2_PROTOCOL, Io) == 16);
static_assert(sizeof(EFI_SMM_CPU_IO2_PROTOCOL) == 32);

template <>
struct ProtocolGuid<EFI_SMM_CPU_IO2_PROTOCOL> {
  static constexpr const EFI_GUID& value = EFI_SMM_CPU_IO2_PROTOCOL_GUID;
};
