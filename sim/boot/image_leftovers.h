// What an image leaves behind when the firmware unloads it: every reference through which the
// firmware would later call or read the code and data it has freed.
#pragma once

#include <vector>

#include "platform/types.h"
#include "sim/core/firmware.h"

namespace sim {

// The handles an image acts through: its own, and those of the driver bindings it installed
// (their DriverBindingHandle is the agent of every open a binding makes).
std::vector<EFI_HANDLE> ImageAgents(Firmware& firmware, EFI_HANDLE image);

// Records a fault for each interface, open event and its protocol notifications, configuration
// table and holding open (BY_DRIVER, EXCLUSIVE, BY_CHILD_CONTROLLER by one of `agents`) that
// still refers to the image `agents` begins with, once that image has agreed to go.
void RecordImageLeftovers(Firmware& firmware, const std::vector<EFI_HANDLE>& agents);

}  // namespace sim
