// The compiler may turn loops and aggregate copies into calls to these four C functions; the
// image has no C library, so they are defined here on top of the driver's own primitives.
#include "lib/mem.h"

extern "C" {

void* memcpy(void* destination, const void* source, size_t length) { return pcm::MemCopy(destination, source, length); }

void* memmove(void* destination, const void* source, size_t length) {
  return pcm::MemCopy(destination, source, length);
}

void* memset(void* buffer, int value, size_t length) { return pcm::MemFill(buffer, length, static_cast<UINT8>(value)); }

int memcmp(const void* a, const void* b, size_t length) {
  INT64 difference = pcm::MemCompare(a, b, length);
  return difference < 0 ? -1 : (difference > 0 ? 1 : 0);
}
}
