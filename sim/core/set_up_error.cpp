#include "sim/core/set_up_error.h"

#include "sim/text/status_text.h"

namespace sim {

void RequireSetUp(EFI_STATUS status, std::string_view what) {
  if (EFI_ERROR(status)) throw SetUpError(std::string(what) + ": " + StatusName(status));
}

}  // namespace sim
