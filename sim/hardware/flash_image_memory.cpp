/*
 * Places a copy of an image at a fixed address by mapping whole anonymous pages there, and keeps
 * them read-only outside Write. The constructor maps, checks the address it got, copies, then
 * protects; Write lifts the protection for one copy and restores it. The destructor unmaps the
 * same page range. base_ and size_ bound the image, while mapped_first_ and mapped_bytes_ bound
 * the pages around it.
 */
#include "sim/hardware/flash_image_memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "sim/core/set_up_error.h"
#include "sim/text/hex_text.h"

namespace sim {

namespace {

[[noreturn]] void SetUpMistake(const char* what, uint64_t base, uint64_t size, const char* why) {
  throw SetUpError(std::string("flash image: cannot ") + what + " " + HexNumber(size) + " bytes at " + HexNumber(base) +
                   ": " + why);
}

// Under AddressSanitizer the addresses from 0x7FFF8000 up are the sanitizer's: what to do about
// an image placed there.
std::string PlacementAdvice(uint64_t base, uint64_t size) {
  constexpr uint64_t kSanitizerShadow = 0x7FFF8000;
  if (!kAddressSanitizer || base + size <= kSanitizerShadow) return "";
  return "; this build runs under AddressSanitizer, which keeps the addresses from 0x7FFF8000 up: give the image "
         "a base below that (the shipped boards use 0x60000000), or run a build without the sanitizer";
}

}  // namespace

FlashImageMemory::FlashImageMemory(uint64_t base, const std::vector<uint8_t>& image)
    : base_(base), size_(image.size()) {
  const uint64_t page = static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
  if (size_ == 0) SetUpMistake("place", base, size_, "the image is empty");
  // Comparing the last byte, not the end, lets a range finish exactly at the top of the address
  // space. The zero size must be ruled out first, or size_ - 1 would wrap.
  if (base == 0 || base + size_ - 1 < base)
    SetUpMistake("place", base, size_, "the range does not fit the address space");
  // With 4 KiB pages, base 0x60000800 and size 0x1000 map 0x2000 bytes from 0x60000000.
  mapped_first_ = base & ~(page - 1);
  mapped_bytes_ = ((base + size_ - 1) | (page - 1)) - mapped_first_ + 1;
  // MAP_FIXED alone would silently replace whatever the process already has mapped there.
  void* at = mmap(reinterpret_cast<void*>(mapped_first_), mapped_bytes_, PROT_READ | PROT_WRITE,
                  MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
  if (at == MAP_FAILED)
    SetUpMistake("place", base, size_, (std::strerror(errno) + PlacementAdvice(base, size_)).c_str());
  if (reinterpret_cast<uint64_t>(at) != mapped_first_) {
    munmap(at, mapped_bytes_);  // a kernel without MAP_FIXED_NOREPLACE took it as a hint
    SetUpMistake("place", base, size_, ("the address is taken" + PlacementAdvice(base, size_)).c_str());
  }
  std::memcpy(reinterpret_cast<void*>(base_), image.data(), size_);
  Protect(PROT_READ);
}

FlashImageMemory::~FlashImageMemory() { munmap(reinterpret_cast<void*>(mapped_first_), mapped_bytes_); }

void FlashImageMemory::Write(uint64_t offset, const std::vector<uint8_t>& bytes) {
  // Subtracting from size_ keeps a huge offset from wrapping a sum past the check.
  if (offset > size_ || bytes.size() > size_ - offset)
    SetUpMistake("write", base_ + offset, bytes.size(), "outside the image");
  if (bytes.empty()) return;
  Protect(PROT_READ | PROT_WRITE);
  std::memcpy(reinterpret_cast<void*>(base_ + offset), bytes.data(), bytes.size());
  Protect(PROT_READ);
}

void FlashImageMemory::Protect(int protection) {
  if (mprotect(reinterpret_cast<void*>(mapped_first_), mapped_bytes_, protection) != 0)
    SetUpMistake("protect", mapped_first_, mapped_bytes_, std::strerror(errno));
}

}  // namespace sim
