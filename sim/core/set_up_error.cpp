#include "sim/core/set_up_error.h"

#include "sim/core/firmware.h"
#include "sim/text/status_text.h"

namespace sim {

SetUpError::SetUpError(const std::string& what)
    : std::runtime_error(what), driver_had_run_(Firmware::Live() != nullptr && Firmware::Live()->DriverHasRun()) {}

void RequireSetUp(EFI_STATUS status, std::string_view what) {
  if (EFI_ERROR(status)) throw SetUpError(std::string(what) + ": " + StatusName(status));
}

}  // namespace sim
