// Arbitrary format strings over arbitrary argument slots, in every width and buffer size from 0
// up: the formatter must write only inside the buffer, terminate what it wrote where its count
// says, read text arguments only within their bytes, and write a prefix of what it counts.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "diag/format.h"

namespace {

using pcm::FormatArgKind;
using pcm::FormatArgs;

void Require(bool condition) {
  if (!condition) __builtin_trap();
}

constexpr size_t kGuardBytes = 32;
constexpr uint8_t kUntouched = 0xA5;
constexpr UINT64 kLargestCompared = 1 << 16;

// Argument texts and records, each in a heap block of exactly its size, so that a read past it
// trips the address sanitizer.
class Arguments {
 public:
  void Add(FuzzedDataProvider& input) {
    FormatArgKind kind = static_cast<FormatArgKind>(input.ConsumeIntegralInRange<int>(0, 4));
    UINT64 slot = 0;
    if (kind == FormatArgKind::Value || input.ConsumeIntegralInRange<int>(0, 7) != 0) {
      slot = kind == FormatArgKind::Value ? input.ConsumeIntegral<uint64_t>() : Block(kind, input);
    }
    slots_.push_back(slot);
    kinds_.push_back(kind);
  }

  FormatArgs View() const { return {slots_.data(), kinds_.data(), slots_.size()}; }

 private:
  UINT64 Block(FormatArgKind kind, FuzzedDataProvider& input) {
    std::string bytes;
    if (kind == FormatArgKind::Guid || kind == FormatArgKind::Time) {
      bytes = input.ConsumeBytesAsString(16);
      bytes.resize(16);
    } else {
      bytes = input.ConsumeRandomLengthString(64);
      if (kind == FormatArgKind::WideText && bytes.size() % 2 != 0) bytes.pop_back();
      bytes.append(kind == FormatArgKind::WideText ? 2 : 1, '\0');
    }
    blocks_.emplace_back(new uint8_t[bytes.size()]);
    std::memcpy(blocks_.back().get(), bytes.data(), bytes.size());
    return reinterpret_cast<UINTN>(blocks_.back().get());
  }

  std::vector<UINT64> slots_;
  std::vector<FormatArgKind> kinds_;
  std::vector<std::unique_ptr<uint8_t[]>> blocks_;
};

struct Rendering {
  UINT64 result;
  std::vector<uint8_t> text;  // the characters written, terminator excluded
};

// Formats into a buffer of `size` characters between guard bytes and checks both the guards and
// the terminator.
Rendering Render(UINT64 size, UINT32 flags, const void* format, const FormatArgs& args) {
  const size_t width = (flags & pcm::FlagWideOutput) != 0 ? 2 : 1;
  const size_t bytes = size * width;
  std::unique_ptr<uint8_t[]> block(new uint8_t[bytes + 2 * kGuardBytes]);
  std::memset(block.get(), kUntouched, bytes + 2 * kGuardBytes);
  uint8_t* buffer = block.get() + kGuardBytes;
  UINT64 result = pcm::FormatText(buffer, size, flags, format, args);
  for (size_t i = 0; i < kGuardBytes; ++i) Require(block[i] == kUntouched && buffer[bytes + i] == kUntouched);
  if (size == 0) {
    Require(result == 0);
    return {0, {}};
  }
  Require(result < size);
  for (size_t i = 0; i < width; ++i) Require(buffer[result * width + i] == 0);
  for (size_t i = (result + 1) * width; i < bytes; ++i) Require(buffer[i] == kUntouched);
  return {result, std::vector<uint8_t>(buffer, buffer + result * width)};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const UINT32 flags =
      (input.ConsumeBool() ? pcm::FlagWideOutput : 0) | (input.ConsumeBool() ? pcm::FlagWideFormat : 0);
  const UINT64 buffer_size = input.ConsumeIntegralInRange<UINT64>(0, 300);
  Arguments arguments;
  for (int count = input.ConsumeIntegralInRange<int>(0, 8); count > 0; --count) arguments.Add(input);

  // The rest is the format, exactly sized with its terminator.
  std::vector<uint8_t> format_bytes = input.ConsumeRemainingBytes<uint8_t>();
  const size_t format_width = (flags & pcm::FlagWideFormat) != 0 ? 2 : 1;
  format_bytes.resize(format_bytes.size() / format_width * format_width);
  std::unique_ptr<uint8_t[]> format(new uint8_t[format_bytes.size() + format_width]);
  std::fill(std::copy(format_bytes.begin(), format_bytes.end(), format.get()),
            format.get() + format_bytes.size() + format_width, 0);

  const FormatArgs args = arguments.View();
  const Rendering cut = Render(buffer_size, flags, format.get(), args);
  const UINT64 counted = pcm::FormatText(nullptr, 0, flags | pcm::FlagCountOnly, format.get(), args);
  if (buffer_size == 0) return 0;
  Require(cut.result == std::min(counted, buffer_size - 1));
  // A buffer that holds everything gets what was counted, and the cut text is its beginning.
  if (counted < kLargestCompared) {
    const Rendering whole = Render(counted + 1, flags, format.get(), args);
    Require(whole.result == counted);
    Require(std::equal(cut.text.begin(), cut.text.end(), whole.text.begin()));
  }
  return 0;
}
