// The SPI access interface of another firmware module: it runs commands on the flash parts
// behind the chipset's SPI controller. Its consumers read a part's SFDP space and its
// identification; the module's other members are its own.
#pragma once

#include "../guid.h"

inline constexpr EFI_GUID SPI_ACCESS_PROTOCOL_GUID = {
    0x00C7D289, 0x1347, 0x4DE0, {0xBF, 0x42, 0x0E, 0x26, 0x9D, 0x0E, 0xF3, 0x4A}};

struct SPI_ACCESS_PROTOCOL;

// Reads ByteCount bytes of the SFDP space of flash part Component, from SfdpAddress on.
typedef EFI_STATUS(EFIAPI* SPI_ACCESS_READ_SFDP)(SPI_ACCESS_PROTOCOL* This, UINT8 Component, UINT32 SfdpAddress,
                                                 UINT32 ByteCount, UINT8* Buffer);
// Reads the identification of flash part Component in the form IdSelector (0-7) names.
typedef EFI_STATUS(EFIAPI* SPI_ACCESS_READ_JEDEC_ID)(SPI_ACCESS_PROTOCOL* This, UINT8 Component, UINT8 IdSelector,
                                                     UINT32* JedecId);

struct SPI_ACCESS_PROTOCOL {
  // The module's own members, which its consumers do not call.
  VOID* ProviderMembers[4];
  SPI_ACCESS_READ_SFDP ReadSfdp;
  SPI_ACCESS_READ_JEDEC_ID ReadJedecId;
};
static_assert(offsetof(SPI_ACCESS_PROTOCOL, ReadSfdp) == 0x20);
static_assert(offsetof(SPI_ACCESS_PROTOCOL, ReadJedecId) == 0x28);

template <>
struct ProtocolGuid<SPI_ACCESS_PROTOCOL> {
  static constexpr const EFI_GUID& value = SPI_ACCESS_PROTOCOL_GUID;
};
