// Names of the UEFI status codes, as the formatter's "r" conversion prints them.
#pragma once

#include "platform/types.h"

namespace pcm {

// The name of a warning code 0 to 5 or of an error code 1 to 33; NULL for any other code.
const CHAR8* StatusName(EFI_STATUS status);

}  // namespace pcm
