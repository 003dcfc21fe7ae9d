// Byte work on memory: compare, copy (overlap-safe), zero and fill. The image has no C
// library; its memcpy, memmove, memset and memcmp are built on these.
#pragma once

#include "platform/types.h"

namespace pcm {

// Difference of the first unequal pair of bytes, taken unsigned (-255..255); 0 when all of the
// `length` bytes are equal, and without reading anything when length is 0 or a == b.
INT64 MemCompare(const void* a, const void* b, UINT64 length);

// Copies `length` bytes; the ranges may overlap in either direction.
void* MemCopy(void* destination, const void* source, UINT64 length);

void* MemZero(void* buffer, UINT64 length);
void* MemFill(void* buffer, UINT64 length, UINT8 value);

}  // namespace pcm
