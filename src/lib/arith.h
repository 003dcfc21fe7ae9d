// 64-bit multiply and divide by a 32-bit operand, the forms the frequency measurement and the
// number formatting need.
#pragma once

#include "platform/types.h"

namespace pcm {

// The product modulo 2^64.
inline UINT64 Mul64By32(UINT64 multiplicand, UINT32 multiplier) { return multiplicand * multiplier; }

// `divisor` must not be 0. The remainder is stored only when asked for.
inline UINT64 Div64By32(UINT64 dividend, UINT32 divisor, UINT32* remainder) {
  if (remainder != nullptr) *remainder = static_cast<UINT32>(dividend % divisor);
  return dividend / divisor;
}

}  // namespace pcm
