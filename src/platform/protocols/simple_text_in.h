// EFI_SIMPLE_TEXT_INPUT_PROTOCOL.
#pragma once

#include "../events.h"
#include "../guid.h"

// Describes the UEFI console keyboard: a caller waits on the WaitForKey event, then takes one key
// with ReadKeyStroke, which does not block but returns EFI_NOT_READY when no key is pending.
inline constexpr EFI_GUID EFI_SIMPLE_TEXT_INPUT_PROTOCOL_GUID = {
    0x387477C1, 0x69C7, 0x11D2, {0x8E, 0x39, 0x00, 0xA0, 0xC9, 0x69, 0x72, 0x3B}};

struct EFI_INPUT_KEY {
  // Nonzero for keys without a character, such as the arrows; UnicodeChar is then 0.
  UINT16 ScanCode;
  CHAR16 UnicodeChar;
};
static_assert(sizeof(EFI_INPUT_KEY) == 4);

struct EFI_SIMPLE_TEXT_INPUT_PROTOCOL;

typedef EFI_STATUS(EFIAPI* EFI_INPUT_RESET)(EFI_SIMPLE_TEXT_INPUT_PROTOCOL* This, BOOLEAN ExtendedVerification);
typedef EFI_STATUS(EFIAPI* EFI_INPUT_READ_KEY)(EFI_SIMPLE_TEXT_INPUT_PROTOCOL* This, EFI_INPUT_KEY* Key);

struct EFI_SIMPLE_TEXT_INPUT_PROTOCOL {
  EFI_INPUT_RESET Reset;
  EFI_INPUT_READ_KEY ReadKeyStroke;
  EFI_EVENT WaitForKey;
};
static_assert(sizeof(EFI_SIMPLE_TEXT_INPUT_PROTOCOL) == 24);

template <>
struct ProtocolGuid<EFI_SIMPLE_TEXT_INPUT_PROTOCOL> {
  static constexpr const EFI_GUID& value = EFI_SIMPLE_TEXT_INPUT_PROTOCOL_GUID;
};
