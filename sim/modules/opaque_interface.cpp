/*
 * Installs an interface whose pointer leads into the object's own bytes, or is null without any.
 */
#include "sim/modules/opaque_interface.h"

#include "sim/boot/protocol_interfaces.h"
#include "sim/core/firmware.h"
#include "sim/core/service_entry.h"

namespace sim {

EFI_STATUS OpaqueInterface::Install(Firmware& firmware) {
  return InstallInterface(firmware, &handle_, &protocol_, contents_.empty() ? nullptr : contents_.data());
}

}  // namespace sim
