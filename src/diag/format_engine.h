// The formatter without its entry checks, for the templates of its own conversions: a GUID,
// a time or a status is rendered by the engine itself whatever limits the build sets.
#pragma once

#include "diag/format_args.h"
#include "platform/types.h"

namespace pcm {

// `buffer` holds `size` 8-bit characters, at least 1; `format` is 8-bit.
UINT64 FormatOwnTemplate(CHAR8* buffer, UINT64 size, const CHAR8* format, const FormatArgs& args);

}  // namespace pcm
