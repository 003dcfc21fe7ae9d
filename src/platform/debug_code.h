// The on-screen debug code as the platform provides it: a GUID extension HOB on the platforms
// that have the display (its data is not read), and a volatile variable that turns it on
// (nonzero) and asks for the 1024 x 768 graphics and 128 x 40 text modes first (bit 0x10).
#pragma once

#include "guid.h"

inline constexpr EFI_GUID DEBUG_CODE_HOB_GUID = {
    0x2021C41A, 0xC0BD, 0x4B22, {0xA0, 0x20, 0x35, 0xC0, 0x94, 0xD3, 0xBF, 0x3A}};

inline constexpr EFI_GUID DEBUG_CODE_VARIABLE_GUID = {
    0x30FEF3A5, 0xBA29, 0x4767, {0x9F, 0x11, 0x7C, 0x7F, 0xD6, 0x06, 0xFF, 0xA6}};
inline constexpr CHAR16 DEBUG_CODE_VARIABLE_NAME[] = u"Z19UvedeZude";

// The variable's one byte: any nonzero value shows the codes; these are the bits the driver sets.
inline constexpr UINT8 DEBUG_CODE_ON = 0x01;
inline constexpr UINT8 DEBUG_CODE_SET_MODES = 0x10;
