// Pool and page memory handed to the driver, with the accounting that finds leaks and bad frees.
// Pool blocks are host heap blocks filled with a pattern (firmware pool is not zeroed); freed
// blocks stay reserved and poisoned until the firmware goes away, so that a double free is always
// recognised and a use after free reads the pattern or trips the address sanitizer. Pages are
// host mappings, placed below a limit when asked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/memory.h"
#include "platform/status.h"
#include "sim/core/live_model.h"

namespace sim {

struct PoolBlock {
  size_t number;  // allocation sequence number, for effect texts
  size_t size;
  EFI_MEMORY_TYPE type;
};

// "BootServicesData", "OemType0x70000001": the names effects and faults give memory types.
std::string MemoryTypeName(EFI_MEMORY_TYPE type);
// "pool 3 (24 bytes BootServicesData)"
std::string PoolBlockText(const PoolBlock& block);

struct PoolRelease {
  enum class Outcome { Freed, AlreadyFreed, NotAllocated } outcome;
  PoolBlock block;  // the block released now or earlier
};

struct PageRange {
  size_t number;
  UINTN pages;
  EFI_MEMORY_TYPE type;
};

// A live pool block or page range, for scans of what points at what.
struct LiveMemory {
  uintptr_t begin;
  size_t bytes;
  size_t number;
  std::string text;  // "pool 3 (24 bytes BootServicesData)", "pages 5 (2 pages ReservedMemoryType)"
};

class MemoryManager {
 public:
  static constexpr uint8_t kFreshPattern = 0xAF;
  static constexpr uint8_t kFreedPattern = 0xDF;

  MemoryManager() = default;
  ~MemoryManager();
  MemoryManager(const MemoryManager&) = delete;
  MemoryManager& operator=(const MemoryManager&) = delete;

  // Types a caller may allocate: the UEFI ones except free, persistent and unaccepted memory,
  // and the OEM and OS ranges.
  static bool IsAllocatableType(EFI_MEMORY_TYPE type);

  // Null when no memory is left or an injected failure applies.
  void* AllocatePool(EFI_MEMORY_TYPE type, size_t size);
  PoolRelease FreePool(void* buffer);
  const PoolBlock* PoolBlockOf(void* buffer) const;  // the live block `buffer` starts, or null
  size_t LivePoolAllocations() const { return pool_.size(); }

  [[nodiscard]] EFI_STATUS AllocatePages(EFI_ALLOCATE_TYPE type, EFI_MEMORY_TYPE memory_type, UINTN pages,
                                         EFI_PHYSICAL_ADDRESS* memory, size_t* number);
  // Frees whole pages of one live allocation (a part of it is allowed, as in UEFI).
  [[nodiscard]] EFI_STATUS FreePages(EFI_PHYSICAL_ADDRESS memory, UINTN pages, size_t* number);
  size_t LivePages() const;
  // Whether the `size` bytes from `address` lie wholly in one live pool block or page allocation.
  bool Holds(uint64_t address, uint64_t size) const;
  // Every live pool block and page range, and the number the next allocation will get.
  std::vector<LiveMemory> Live() const;
  size_t NextNumber() const { return next_number_; }

  void FailAllocationsAfter(size_t successful_allocations) { allocations_before_failure_ = successful_allocations; }
  void StopFailingAllocations() { allocations_before_failure_.reset(); }

 private:
  bool ConsumeAllocation();  // false when an injected failure applies

  std::map<void*, PoolBlock> pool_;
  std::map<void*, PoolBlock> quarantine_;
  std::map<EFI_PHYSICAL_ADDRESS, PageRange> pages_;
  size_t next_number_ = 1;
  std::optional<size_t> allocations_before_failure_;
  LiveModel<MemoryManager> live_{this};  // placed memory (placed_memory.h)
};

}  // namespace sim
