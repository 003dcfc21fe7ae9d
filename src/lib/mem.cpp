#include "lib/mem.h"

#include "lib/unaligned.h"

// These loops are what the image's memcpy and memset run: the compiler must not turn them back
// into calls to those very functions. Only clang builds the image; the host has a C library.
#if defined(__clang__)
#define PCM_NO_BUILTIN __attribute__((no_builtin))
#else
#define PCM_NO_BUILTIN
#endif

#if defined(__SANITIZE_ADDRESS__)
#define PCM_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PCM_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(PCM_ADDRESS_SANITIZER)
#include <sanitizer/asan_interface.h>
#endif

namespace pcm {
namespace {

// The address sanitizer does not see into a string instruction: the range it covers is checked
// here as the compiled accesses would have been.
inline void CheckRange([[maybe_unused]] const void* start, [[maybe_unused]] UINT64 length,
                       [[maybe_unused]] bool write) {
#if defined(PCM_ADDRESS_SANITIZER)
  void* bad = __asan_region_is_poisoned(const_cast<void*>(start), length);
  if (bad != nullptr) {
    __asan_report_error(__builtin_return_address(0), __builtin_frame_address(0), __builtin_frame_address(0), bad,
                        write ? 1 : 0, length);
  }
#endif
}

// rep movsb copies forward one byte at a time as far as the architecture shows, so it is
// correct for a source above an overlapping destination; processors with fast strings move
// whole cache lines where the ranges allow.
void CopyForwardBytes(UINT8* to, const UINT8* from, UINT64 length) {
  CheckRange(from, length, false);
  CheckRange(to, length, true);
  asm volatile("rep movsb" : "+D"(to), "+S"(from), "+c"(length) : : "memory");
}

void StoreBytes(UINT8* to, UINT64 length, UINT8 value) {
  CheckRange(to, length, true);
  asm volatile("rep stosb" : "+D"(to), "+c"(length) : "a"(value) : "memory");
}

}  // namespace

PCM_NO_BUILTIN INT64 MemCompare(const void* a, const void* b, UINT64 length) {
  if (a == b) return 0;
  const UINT8* left = static_cast<const UINT8*>(a);
  const UINT8* right = static_cast<const UINT8*>(b);
  // Byte by byte: the callers compare region types, digests, device paths and marker texts, a
  // few dozen bytes each, so words would gain no time worth their room in the image.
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
  CopyForwardBytes(to, from, length);
  return destination;
}

PCM_NO_BUILTIN void* MemZero(void* buffer, UINT64 length) { return MemFill(buffer, length, 0); }

PCM_NO_BUILTIN void* MemFill(void* buffer, UINT64 length, UINT8 value) {
  StoreBytes(static_cast<UINT8*>(buffer), length, value);
  return buffer;
}

}  // namespace pcm
