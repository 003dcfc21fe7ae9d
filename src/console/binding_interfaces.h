// The interfaces a console binding is installed with, and removed with when the image unloads.
#pragma once

#include "build_settings.h"
#include "platform/protocols/component_name.h"
#include "platform/protocols/driver_binding.h"

namespace pcm {

struct InterfacePair {
  const EFI_GUID* guid;
  void* interface;
};

// The binding, then whichever component name interfaces are given and enabled, into a list that
// starts zeroed. One call installs or removes every pair or none; the first null GUID ends its
// argument list, so the pairs that are left out are simply never reached. Inlined where it is
// used: a copy of its own would cost the image, which installs and never removes, bytes.
using BindingInterfaces = InterfacePair[4];

[[gnu::always_inline]] inline void ListInterfaces(BindingInterfaces& pairs, EFI_DRIVER_BINDING_PROTOCOL* binding,
                                                  EFI_COMPONENT_NAME_PROTOCOL* name,
                                                  EFI_COMPONENT_NAME2_PROTOCOL* name2) {
  size_t count = 0;
  pairs[count++] = {&EFI_DRIVER_BINDING_PROTOCOL_GUID, binding};
  if (name != nullptr && !ComponentNameDisabled) pairs[count++] = {&EFI_COMPONENT_NAME_PROTOCOL_GUID, name};
  if (name2 != nullptr && !ComponentName2Disabled) pairs[count++] = {&EFI_COMPONENT_NAME2_PROTOCOL_GUID, name2};
}

}  // namespace pcm
