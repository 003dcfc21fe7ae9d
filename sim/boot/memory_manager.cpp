/*
 * Hands out pool blocks from the host heap and pages from mmap, and records each in a map keyed by
 * its start address, against which frees and range queries are checked. A freed pool block moves
 * from the live map to the quarantine and returns to the heap only in the destructor, while freed
 * pages are unmapped at once. Both kinds draw their numbers from one counter and pass the same
 * injected failure check. To place pages below a limit, the code reads the process's own mappings
 * and tries the gaps from the top down.
 */
#include "sim/boot/memory_manager.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

#include "sim/hardware/placed_memory.h"
#include "sim/text/hex_text.h"

namespace sim {

namespace {

// Linux refuses mappings below vm.mmap_min_addr, 64 KiB by default.
constexpr UINT64 kLowestMappable = 0x10000;
constexpr UINT64 kHighestUserAddress = 0x7FFFFFFFFFFFULL;
constexpr UINT64 kPageMask = EFI_PAGE_SIZE - 1;
constexpr size_t kLargestPoolBlock = size_t{1} << 36;
// The memory types of the platform vendor, and above them those of the operating system.
constexpr UINT32 kFirstOemMemoryType = 0x70000000U;
constexpr UINT32 kFirstOsMemoryType = 0x80000000U;

// `size` must be the real heap size, at least 1, and not the requested one. The pattern is written
// before the region is poisoned, since the sanitizer would report a write after that.
void PoisonFreed(void* block, size_t size) {
  std::memset(block, MemoryManager::kFreedPattern, size);
#if defined(__SANITIZE_ADDRESS__)
  __asan_poison_memory_region(block, size);
#endif
}

// The poison has to be lifted over the same size that PoisonFreed covered before the heap gets the
// block back.
void ReleaseQuarantined(void* block, size_t size) {
#if defined(__SANITIZE_ADDRESS__)
  __asan_unpoison_memory_region(block, size);
#else
  (void)size;
#endif
  std::free(block);
}

// Half open: `end` is the first address past the range.
struct AddressRange {
  UINT64 begin;
  UINT64 end;
};

// Unmapped ranges of this process's address space, from the top down.
std::vector<AddressRange> UnmappedRanges() {
  std::vector<AddressRange> mapped;
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    size_t dash = line.find('-');
    if (dash == std::string::npos) continue;
    // A line starts with two hexadecimal addresses joined by a dash. stoull stops at the first
    // character that is no hex digit, so the rest of the line does no harm.
    mapped.push_back({std::stoull(line.substr(0, dash), nullptr, 16), std::stoull(line.substr(dash + 1), nullptr, 16)});
  }
  std::sort(mapped.begin(), mapped.end(),
            [](const AddressRange& a, const AddressRange& b) { return a.begin < b.begin; });
  std::vector<AddressRange> gaps;
  // Starting here keeps addresses the kernel would refuse out of the gaps. With mappings
  // 0x20000-0x30000 and 0x50000-0x60000, the gaps are 0x10000-0x20000 and 0x30000-0x50000,
  // returned highest first.
  UINT64 cursor = kLowestMappable;
  for (const AddressRange& range : mapped) {
    if (range.begin > cursor) gaps.push_back({cursor, range.begin});
    // The maximum keeps the cursor from moving back for a mapping that ends below the lowest
    // mappable address.
    cursor = std::max(cursor, range.end);
  }
  std::reverse(gaps.begin(), gaps.end());
  return gaps;
}

void* MapAt(UINT64 address, size_t bytes) {
  // MAP_FIXED_NOREPLACE makes the call fail when something is mapped there already; plain
  // MAP_FIXED would silently replace the process's own memory.
  void* mapped = mmap(reinterpret_cast<void*>(address), bytes, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  if (reinterpret_cast<UINT64>(mapped) != address) {  // a kernel that treats the address as a hint
    munmap(mapped, bytes);
    return nullptr;
  }
  return mapped;
}

// The highest free range that ends at or below `highest_address`, as firmware allocates top-down.
void* MapBelow(UINT64 highest_address, size_t bytes) {
  for (const AddressRange& gap : UnmappedRanges()) {
    // The limit is the last usable byte, so the exclusive top is one more. For a gap
    // 0x10000-0x50000, limit 0x3F7FF and 0x3000 bytes, top is 0x3F800, and 0x3C800 rounds down to
    // a start of 0x3C000.
    UINT64 top = std::min(gap.end, highest_address + 1);
    if (top < gap.begin + bytes) continue;
    UINT64 start = (top - bytes) & ~kPageMask;
    // Rounding down to a page can move the start below the gap even when the size alone would have
    // fitted.
    if (start < gap.begin) continue;
    // The kernel may still refuse a gap, for instance if it was filled after the mappings were
    // read, so the search goes on to the next lower one.
    if (void* mapped = MapAt(start, bytes)) return mapped;
  }
  return nullptr;
}

void* MapAnywhere(size_t bytes) {
  void* mapped = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return mapped == MAP_FAILED ? nullptr : mapped;
}

}  // namespace

std::string MemoryTypeName(EFI_MEMORY_TYPE type) {
  static const char* const kNames[] = {"ReservedMemoryType",
                                       "LoaderCode",
                                       "LoaderData",
                                       "BootServicesCode",
                                       "BootServicesData",
                                       "RuntimeServicesCode",
                                       "RuntimeServicesData",
                                       "ConventionalMemory",
                                       "UnusableMemory",
                                       "ACPIReclaimMemory",
                                       "ACPIMemoryNVS",
                                       "MemoryMappedIO",
                                       "MemoryMappedIOPortSpace",
                                       "PalCode",
                                       "PersistentMemory",
                                       "UnacceptedMemoryType"};
  // The type is the index into the table, so the names must stay in the order of the enum values.
  if (type < EfiMaxMemoryType) return kNames[type];
  // Tested before the OEM range, because OS types lie above the OEM start too and would otherwise
  // be named OemType.
  if (type >= kFirstOsMemoryType) return "OsType" + HexNumber(type);
  return (type >= kFirstOemMemoryType ? "OemType" : "UnknownType") + HexNumber(type);
}

std::string PoolBlockText(const PoolBlock& block) {
  return "pool " + std::to_string(block.number) + " (" + std::to_string(block.size) + " bytes " +
         MemoryTypeName(block.type) + ")";
}

MemoryManager::~MemoryManager() {
  for (auto& [block, info] : pool_) std::free(block);
  // Quarantined blocks may still be poisoned, so they cannot go straight to free as live ones do.
  // The size is raised to 1 to match what FreePool poisoned.
  for (auto& [block, info] : quarantine_) ReleaseQuarantined(block, std::max<size_t>(info.size, 1));
  for (auto& [address, range] : pages_) munmap(reinterpret_cast<void*>(address), range.pages * EFI_PAGE_SIZE);
}

bool MemoryManager::IsAllocatableType(EFI_MEMORY_TYPE type) {
  // Values between the UEFI types and the OEM range belong to nobody and are refused.
  if (type >= EfiMaxMemoryType && type < kFirstOemMemoryType) return false;
  return type != EfiConventionalMemory && type != EfiPersistentMemory && type != EfiUnacceptedMemoryType;
}

// With the counter set to 2, two allocations pass and take it to 0; the third and later ones fail
// until it is reset. No counter means no injected failure.
bool MemoryManager::ConsumeAllocation() {
  if (!allocations_before_failure_) return true;
  if (*allocations_before_failure_ == 0) return false;
  --*allocations_before_failure_;
  return true;
}

void* MemoryManager::AllocatePool(EFI_MEMORY_TYPE type, size_t size) {
  // The size is tested first, so an oversized request does not use up one of the allocations
  // counted before an injected failure.
  if (size > kLargestPoolBlock || !ConsumeAllocation()) return nullptr;
  // A zero-byte request still gets a distinct block of its own.
  void* block = std::malloc(std::max<size_t>(size, 1));
  if (block == nullptr) return nullptr;
  std::memset(block, kFreshPattern, std::max<size_t>(size, 1));
  // The requested size is recorded, 0 included, so code that touches the host block must apply the
  // same minimum of 1 again.
  pool_.emplace(block, PoolBlock{next_number_++, size, type});
  return block;
}

// Only the exact start of a block is recognised; a pointer into its middle counts as not
// allocated. Quarantined blocks stay out of the heap, so malloc cannot hand out their addresses
// again and no address is in both maps.
PoolRelease MemoryManager::FreePool(void* buffer) {
  auto it = pool_.find(buffer);
  if (it == pool_.end()) {
    auto freed = quarantine_.find(buffer);
    if (freed != quarantine_.end()) return {PoolRelease::Outcome::AlreadyFreed, freed->second};
    return {PoolRelease::Outcome::NotAllocated, {}};
  }
  // Copied because the erase below destroys the map entry, while the result still has to report
  // the block.
  PoolBlock block = it->second;
  PoisonFreed(buffer, std::max<size_t>(block.size, 1));
  quarantine_.emplace(buffer, block);
  pool_.erase(it);
  return {PoolRelease::Outcome::Freed, block};
}

const PoolBlock* MemoryManager::PoolBlockOf(void* buffer) const {
  auto it = pool_.find(buffer);
  return it == pool_.end() ? nullptr : &it->second;
}

EFI_STATUS MemoryManager::AllocatePages(EFI_ALLOCATE_TYPE type, EFI_MEMORY_TYPE memory_type, UINTN pages,
                                        EFI_PHYSICAL_ADDRESS* memory, size_t* number) {
  if (memory == nullptr || type >= MaxAllocateType || !IsAllocatableType(memory_type) || pages == 0)
    return EFI_INVALID_PARAMETER;
  // Keeps the multiplication into bytes from wrapping to a small size.
  if (pages > (~0ULL >> EFI_PAGE_SHIFT)) return EFI_OUT_OF_RESOURCES;
  size_t bytes = pages * EFI_PAGE_SIZE;
  if (type == AllocateAddress && (*memory & kPageMask) != 0) return EFI_NOT_FOUND;
  // Comes after the parameter checks, so a malformed request does not count towards the injected
  // failure.
  if (!ConsumeAllocation()) return EFI_OUT_OF_RESOURCES;

  void* mapped = nullptr;
  switch (type) {
    case AllocateAnyPages: mapped = MapAnywhere(bytes); break;
    case AllocateMaxAddress:
      // A limit at or above the top of user space restricts nothing. Taking this branch also keeps
      // an all-ones limit out of MapBelow, where adding 1 would wrap to 0.
      mapped = *memory >= kHighestUserAddress ? MapAnywhere(bytes) : MapBelow(*memory, bytes);
      break;
    case AllocateAddress: mapped = MapAt(*memory, bytes); break;
    case MaxAllocateType: break;
  }
  // A fixed address that cannot be had is reported as not found; for the other types the same
  // failure means memory ran out. *memory and *number are still untouched.
  if (mapped == nullptr) return type == AllocateAddress ? EFI_NOT_FOUND : EFI_OUT_OF_RESOURCES;

  std::memset(mapped, kFreshPattern, bytes);
  *memory = reinterpret_cast<EFI_PHYSICAL_ADDRESS>(mapped);
  *number = next_number_++;
  pages_.emplace(*memory, PageRange{*number, pages, memory_type});
  return EFI_SUCCESS;
}

EFI_STATUS MemoryManager::FreePages(EFI_PHYSICAL_ADDRESS memory, UINTN pages, size_t* number) {
  if ((memory & kPageMask) != 0 || pages == 0 || pages > (~0ULL >> EFI_PAGE_SHIFT)) return EFI_INVALID_PARAMETER;
  // upper_bound gives the first range starting after `memory`, so the one before it is the only
  // range that can contain the address. If there is none before it, nothing does.
  auto it = pages_.upper_bound(memory);
  if (it == pages_.begin()) return EFI_NOT_FOUND;
  --it;
  EFI_PHYSICAL_ADDRESS start = it->first;
  PageRange range = it->second;
  EFI_PHYSICAL_ADDRESS end = start + range.pages * EFI_PAGE_SIZE;
  // Comparing page counts avoids computing an end address that could overflow. A free cannot run
  // over into a neighbouring allocation, even an adjacent one.
  if (memory >= end || pages > (end - memory) / EFI_PAGE_SIZE) return EFI_NOT_FOUND;

  EFI_PHYSICAL_ADDRESS freed_end = memory + pages * EFI_PAGE_SIZE;
  munmap(reinterpret_cast<void*>(memory), pages * EFI_PAGE_SIZE);
  // The old entry must go first: the front remainder has the same key, and emplace would leave an
  // existing entry as it is. Freeing 2 pages at 0x103000 from 8 at 0x100000 leaves 3 at 0x100000
  // and 3 at 0x105000, both under the original number.
  pages_.erase(it);
  if (memory > start) pages_.emplace(start, PageRange{range.number, (memory - start) / EFI_PAGE_SIZE, range.type});
  if (freed_end < end)
    pages_.emplace(freed_end, PageRange{range.number, (end - freed_end) / EFI_PAGE_SIZE, range.type});
  *number = range.number;
  return EFI_SUCCESS;
}

size_t MemoryManager::LivePages() const {
  size_t total = 0;
  for (const auto& [address, range] : pages_) total += range.pages;
  return total;
}

namespace {

// The two overloads let InAllocation take either map, as pool blocks are keyed by pointer and
// pages by integer address.
uint64_t AddressOf(const void* start) { return reinterpret_cast<uintptr_t>(start); }
uint64_t AddressOf(EFI_PHYSICAL_ADDRESS start) { return start; }

// Whether the bytes lie wholly in one of the allocations, keyed by their start.
template <class Allocations, class BytesOf>
bool InAllocation(const Allocations& allocations, uint64_t address, uint64_t size, BytesOf bytes_of) {
  return std::any_of(allocations.begin(), allocations.end(), [&](const auto& allocation) {
    return RangeHolds(AddressOf(allocation.first), bytes_of(allocation.second), address, size);
  });
}

}  // namespace

bool MemoryManager::Holds(uint64_t address, uint64_t size) const {
  // The quarantine is not searched, so freed pool memory is not held although the host still has
  // it.
  return InAllocation(pool_, address, size, [](const PoolBlock& block) { return block.size; }) ||
         InAllocation(pages_, address, size, [](const PageRange& range) { return range.pages * EFI_PAGE_SIZE; });
}

// Pool blocks come first, then pages, each in address order. A range split by a partial free gives
// two entries with the same number, so numbers are not unique here.
std::vector<LiveMemory> MemoryManager::Live() const {
  std::vector<LiveMemory> live;
  for (const auto& [block, info] : pool_)
    live.push_back({reinterpret_cast<uintptr_t>(block), info.size, info.number, PoolBlockText(info)});
  for (const auto& [address, range] : pages_)
    live.push_back({static_cast<uintptr_t>(address), range.pages * EFI_PAGE_SIZE, range.number,
                    "pages " + std::to_string(range.number) + " (" + std::to_string(range.pages) + " page" +
                        (range.pages == 1 ? "" : "s") + " " + MemoryTypeName(range.type) + ")"});
  return live;
}

}  // namespace sim
