// NUL-terminated 8-bit strings: language codes, markers in flash regions, format strings.
#pragma once

#include "platform/types.h"

namespace pcm {

// Bytes before the terminating NUL.
UINT64 AsciiLength(const CHAR8* string);
// Bytes including the terminating NUL.
UINT64 AsciiSize(const CHAR8* string);

// Compares at most n characters, stopping after a NUL on either side; the result is the
// difference of the characters where it stopped, taken signed (0 when n is 0).
INT64 AsciiCompareN(const CHAR8* a, const CHAR8* b, UINT64 n);

}  // namespace pcm
