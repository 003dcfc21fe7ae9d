// Runs the formatter into a buffer with guard bytes on both sides and checks what every call
// must keep: nothing written outside the buffer, and a result that is terminated where the
// returned count says.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "diag/format.h"

namespace format_test {

inline constexpr size_t kGuardBytes = 16;
inline constexpr uint8_t kUntouched = 0xA5;

struct Output {
  UINT64 result = 0;
  std::u16string text;   // the characters before the terminator, widened; empty when refused
  bool touched = false;  // whether any byte of the buffer changed
};

// `call(buffer, size, flags)` formats into `buffer`; `size` counts characters of the width
// that `flags` selects.
template <typename Call>
Output RenderWith(Call call, UINT64 size, UINT32 flags) {
  const size_t width = (flags & pcm::FlagWideOutput) != 0 ? 2 : 1;
  std::vector<uint8_t> bytes(2 * kGuardBytes + size * width, kUntouched);
  uint8_t* buffer = bytes.data() + kGuardBytes;
  Output output;
  output.result = call(buffer, size, flags);
  for (size_t i = 0; i < kGuardBytes; ++i) {
    EXPECT_EQ(bytes[i], kUntouched) << "written before the buffer at " << i;
    EXPECT_EQ(bytes[kGuardBytes + size * width + i], kUntouched) << "written after the buffer at " << i;
  }
  for (size_t i = 0; i < size * width; ++i) output.touched |= buffer[i] != kUntouched;
  if (!output.touched) return output;
  EXPECT_LT(output.result, size) << "the terminator needs the last character";
  if (output.result >= size) return output;
  for (UINT64 i = 0; i <= output.result; ++i) {
    char16_t c = width == 1 ? buffer[i] : static_cast<char16_t>(buffer[2 * i] | buffer[2 * i + 1] << 8);
    if (i == output.result) {
      EXPECT_EQ(c, 0) << "no terminator after the " << output.result << " characters returned";
    } else {
      output.text.push_back(c);
    }
  }
  for (size_t i = (output.result + 1) * width; i < size * width; ++i) {
    EXPECT_EQ(buffer[i], kUntouched) << "written past the terminator at byte " << i;
  }
  return output;
}

// Each byte as the 16-bit character of the same value.
inline std::u16string Widen(const std::string& text) {
  std::u16string wide;
  for (unsigned char c : text) wide.push_back(c);
  return wide;
}

}  // namespace format_test
