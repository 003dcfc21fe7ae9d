// Registration of the two console driver bindings with their component name interfaces.
#pragma once

#include "platform/protocols/component_name.h"
#include "platform/protocols/driver_binding.h"
#include "platform/tables/system_table.h"

namespace pcm {

inline constexpr UINT32 kConsoleBindingVersion = 0x0A;

extern EFI_DRIVER_BINDING_PROTOCOL TextInBinding;
extern EFI_DRIVER_BINDING_PROTOCOL TextOutBinding;

[[nodiscard]] EFI_STATUS RegisterBindings(EFI_HANDLE image_handle, EFI_SYSTEM_TABLE* system_table);

// Installs the binding on `handle` (null: a new handle, written back into the record's
// DriverBindingHandle) with whichever component name interfaces are given and enabled.
[[nodiscard]] EFI_STATUS InstallBinding(EFI_HANDLE image_handle, EFI_SYSTEM_TABLE* system_table,
                                        EFI_DRIVER_BINDING_PROTOCOL* binding, EFI_HANDLE handle,
                                        EFI_COMPONENT_NAME_PROTOCOL* name, EFI_COMPONENT_NAME2_PROTOCOL* name2);

}  // namespace pcm
