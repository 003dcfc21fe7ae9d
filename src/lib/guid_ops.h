// GUIDs compared and copied as two 64-bit halves; their inner fields never matter here.
#pragma once

#include "lib/unaligned.h"
#include "platform/guid.h"

namespace pcm {

inline bool GuidEqual(const EFI_GUID& a, const EFI_GUID& b) {
  const UINT8* left = reinterpret_cast<const UINT8*>(&a);
  const UINT8* right = reinterpret_cast<const UINT8*>(&b);
  return LoadU64(left) == LoadU64(right) && LoadU64(left + 8) == LoadU64(right + 8);
}

// The destination may sit at any alignment, as GUIDs inside packed records do.
inline void* GuidCopy(void* destination, const EFI_GUID& source) {
  const UINT8* from = reinterpret_cast<const UINT8*>(&source);
  UINT8* to = static_cast<UINT8*>(destination);
  StoreU64(to, LoadU64(from));
  StoreU64(to + 8, LoadU64(from + 8));
  return destination;
}

}  // namespace pcm
