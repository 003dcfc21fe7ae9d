/*
 * Measures and compares NUL-terminated byte strings.
 */
#include "lib/ascii.h"

namespace pcm {

UINT64 AsciiLength(const CHAR8* string) {
  UINT64 length = 0;
  while (string[length] != '\0') ++length;
  return length;
}

UINT64 AsciiSize(const CHAR8* string) { return AsciiLength(string) + 1; }

INT64 AsciiCompareN(const CHAR8* a, const CHAR8* b, UINT64 n) {
  if (n == 0) return 0;
  // Ending at n == 1 leaves both pointers on the last permitted character, so the subtraction
  // below never looks past it.
  while (n > 1 && *a != '\0' && *a == *b) {
    ++a;
    ++b;
    --n;
  }
  return static_cast<INT64>(static_cast<INT8>(*a)) - static_cast<INT64>(static_cast<INT8>(*b));
}

}  // namespace pcm
