// The platform's display switch: another module's interface that the debug code display calls
// when it takes over the screen and when it gives it back. Only one member is known, the switch
// function, at byte offset 0x48C of the interface; the bytes before it are the module's own.
#pragma once

#include "../guid.h"
#include "simple_text_out.h"

inline constexpr EFI_GUID DISPLAY_SWITCH_PROTOCOL_GUID = {
    0x754F7701, 0x3C51, 0x4F73, {0x8F, 0xEF, 0x31, 0x4F, 0xDF, 0xA6, 0xDC, 0x5B}};

// `on` is 1 when the display is switched on, 0 when it ends.
typedef EFI_STATUS(EFIAPI* DISPLAY_SWITCH_FUNCTION)(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* TextOut, UINT8 On);

// The member is not 8-byte aligned: the structure is packed, and read through it the pointer is
// loaded byte for byte.
struct __attribute__((packed)) DISPLAY_SWITCH_PROTOCOL {
  UINT8 ProviderData[0x48C];
  DISPLAY_SWITCH_FUNCTION Switch;
};
static_assert(offsetof(DISPLAY_SWITCH_PROTOCOL, Switch) == 0x48C);

template <>
struct ProtocolGuid<DISPLAY_SWITCH_PROTOCOL> {
  static constexpr const EFI_GUID& value = DISPLAY_SWITCH_PROTOCOL_GUID;
};
