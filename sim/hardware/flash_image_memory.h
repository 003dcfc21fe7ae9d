// A flash image where the firmware finds it in memory: its bytes at the very address the board
// names, as memory-mapped flash appears to code that reads it directly (the flash device map
// and the regions it describes are plain memory, not registers). The pages are read-only, as
// flash is to a read; Write changes the contents as reprogramming the part would.
//
// The image is placed at its address in the simulator's own address space. Below 0x7FFF8000
// every build can place it; AddressSanitizer reserves the range from there to far beyond
// 4 GiB, so an image at the top of 4 GiB, where boards map their flash, is placed only in
// builds without it. An address that cannot be had throws SetUpError.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/core/live_model.h"

namespace sim {

// Whether this build runs under AddressSanitizer, which keeps the addresses from 0x7FFF8000 up.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
inline constexpr bool kAddressSanitizer = __has_feature(address_sanitizer);
#else
inline constexpr bool kAddressSanitizer = false;
#endif

class FlashImageMemory {
 public:
  // An address every build can place an image at, with room for 256 MiB above it.
  static constexpr uint64_t kLowMemoryBase = 0x60000000;

  FlashImageMemory(uint64_t base, const std::vector<uint8_t>& image);
  ~FlashImageMemory();
  FlashImageMemory(const FlashImageMemory&) = delete;
  FlashImageMemory& operator=(const FlashImageMemory&) = delete;

  uint64_t Base() const { return base_; }
  uint64_t Size() const { return size_; }
  const uint8_t* Bytes() const { return reinterpret_cast<const uint8_t*>(base_); }
  // Replaces bytes at `offset` into the image, which must hold them.
  void Write(uint64_t offset, const std::vector<uint8_t>& bytes);

 private:
  void Protect(int protection);

  uint64_t base_;
  uint64_t size_;
  uint64_t mapped_first_;
  uint64_t mapped_bytes_;
  LiveModel<FlashImageMemory> live_{this};  // placed memory (placed_memory.h)
};

}  // namespace sim
