#include "sim/core/call_failure.h"

namespace sim {

// The boot services' and SMRAM's allocations alike ("AllocatePool", "Smst.SmmAllocatePool").
EFI_STATUS PlausibleFailure(std::string_view service) {
  return service.ends_with("AllocatePool") || service.ends_with("AllocatePages") ? EFI_OUT_OF_RESOURCES
                                                                                 : EFI_DEVICE_ERROR;
}

}  // namespace sim
