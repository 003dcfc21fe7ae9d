#include "lib/mem.h"

#include "lib/unaligned.h"

// These loops are what the image's memcpy and memset run: the compiler must not turn them back
// into calls to those very functions. Only clang builds the image; the host has a C library.
#if defined(__clang__)
#define PCM_NO_BUILTIN __attribute__((no_builtin))
#else
#define PCM_NO_BUILTIN
#endif

namespace pcm {

PCM_NO_BUILTIN INT64 MemCompare(const void* a, const void* b, UINT64 length) {
  if (a == b) return 0;
  const UINT8* left = static_cast<const UINT8*>(a);
  const UINT8* right = static_cast<const UINT8*>(b);
  for (UINT64 i = 0; i < length; ++i) {
    if (left[i] != right[i]) return static_cast<INT64>(left[i]) - static_cast<INT64>(right[i]);
  }
  return 0;
}

PCM_NO_BUILTIN void* MemCopy(void* destination, const void* source, UINT64 length) {
  UINT8* to = static_cast<UINT8*>(destination);
  const UINT8* from = static_cast<const UINT8*>(source);
  if (length == 0 || to == from) return destination;

  // A destination inside the source range would overwrite bytes before they are read if the
  // copy ran forward. Compared as integers: the two ranges need not be one object.
  UINTN to_address = reinterpret_cast<UINTN>(to);
  UINTN from_address = reinterpret_cast<UINTN>(from);
  if (from_address < to_address && to_address - from_address < length) {
    for (UINT64 i = length; i-- > 0;) to[i] = from[i];
    return destination;
  }

  // Each word is read whole before it is written, so a source above an overlapping
  // destination is safe too.
  UINT64 words = length / 8;
  for (UINT64 w = 0; w < words; ++w) StoreU64(to + 8 * w, LoadU64(from + 8 * w));
  for (UINT64 i = 8 * words; i < length; ++i) to[i] = from[i];
  return destination;
}

PCM_NO_BUILTIN void* MemZero(void* buffer, UINT64 length) {
  UINT8* bytes = static_cast<UINT8*>(buffer);
  UINT64 words = length / 8;
  for (UINT64 w = 0; w < words; ++w) StoreU64(bytes + 8 * w, 0);
  for (UINT64 i = 8 * words; i < length; ++i) bytes[i] = 0;
  return buffer;
}

PCM_NO_BUILTIN void* MemFill(void* buffer, UINT64 length, UINT8 value) {
  UINT8* bytes = static_cast<UINT8*>(buffer);
  for (UINT64 i = 0; i < length; ++i) bytes[i] = value;
  return buffer;
}

}  // namespace pcm
