// Tags: GUIDs installed with a null interface on a console controller. Their presence alone
// tells the console multiplexer which role the device plays.
#pragma once

#include "platform/guid.h"
#include "platform/protocols/driver_binding.h"

namespace pcm {

inline constexpr EFI_GUID ConInTagGuid = {0xD3B36F2B, 0xD551, 0x11D4, {0x9A, 0x46, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0x4D}};
inline constexpr EFI_GUID ConOutTagGuid = {
    0xD3B36F2C, 0xD551, 0x11D4, {0x9A, 0x46, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0x4D}};
inline constexpr EFI_GUID ErrOutTagGuid = {
    0xD3B36F2D, 0xD551, 0x11D4, {0x9A, 0x46, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0x4D}};

// Marks the controller; a tag that is already there stays as it is. Neither reports how it
// went: the bindings go on whatever the firmware answers.
void TagInstall(EFI_HANDLE controller, const EFI_GUID& tag);

// Removes the tag unless the firmware answers that the controller does not carry it: an
// untagged controller sees no uninstall.
void TagUninstall(EFI_DRIVER_BINDING_PROTOCOL* binding, EFI_HANDLE controller, const EFI_GUID& tag);

}  // namespace pcm
