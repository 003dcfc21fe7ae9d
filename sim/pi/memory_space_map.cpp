/*
 * Models the address space as a sorted list of descriptors that covers 0 to end_ without gaps or
 * overlaps. It starts as one nonexistent range, and Add must give a range a type before its
 * attributes or capabilities can be set. Each change checks its arguments and then goes through
 * Update, which splits descriptors at the range's edges, changes all of them or none, and merges
 * equal neighbours again.
 */
#include "sim/pi/memory_space_map.h"

#include <algorithm>

#include "platform/memory.h"

namespace sim {

namespace {

bool PageAligned(uint64_t value) { return (value & (EFI_PAGE_SIZE - 1)) == 0; }

// True when no attribute bit lies outside the capabilities: 0xB covers 0x8 but not 0x4.
bool Covers(uint64_t capabilities, uint64_t attributes) { return (attributes & ~capabilities) == 0; }

}  // namespace

// The end is exclusive: 36 bits give 0x1000000000. The count must stay below 64 for the shift to
// be defined.
MemorySpaceMap::MemorySpaceMap(unsigned address_bits) : end_(1ULL << address_bits) {
  Descriptor all{};
  all.BaseAddress = 0;
  all.Length = end_;
  all.GcdMemoryType = EfiGcdMemoryTypeNonExistent;
  descriptors_.push_back(all);
}

// Comparing with the room left avoids base + length, which could wrap; the first test keeps the
// subtraction from wrapping.
bool MemorySpaceMap::InSpace(uint64_t base, uint64_t length) const { return base < end_ && length <= end_ - base; }

void MemorySpaceMap::SplitAt(uint64_t address) {
  // The first descriptor that ends above the address contains it, as the list is sorted without
  // gaps. The end of the space matches none and needs no split.
  auto it = std::find_if(descriptors_.begin(), descriptors_.end(),
                         [&](const Descriptor& d) { return address < d.BaseAddress + d.Length; });
  if (it == descriptors_.end() || it->BaseAddress == address) return;
  Descriptor upper = *it;
  upper.BaseAddress = address;
  // Uses the old length, so it must come before the lower part is shortened. Splitting
  // 0x1000-0x5000 at 0x3000 leaves two parts of 0x2000 bytes.
  upper.Length = it->BaseAddress + it->Length - address;
  it->Length = address - it->BaseAddress;
  descriptors_.insert(it + 1, upper);
}

// Neighbours in the list also touch in memory, so adding the lengths is enough to join them.
void MemorySpaceMap::Merge() {
  std::vector<Descriptor> merged;
  for (const Descriptor& d : descriptors_) {
    if (!merged.empty()) {
      Descriptor& last = merged.back();
      if (last.GcdMemoryType == d.GcdMemoryType && last.Capabilities == d.Capabilities &&
          last.Attributes == d.Attributes) {
        last.Length += d.Length;
        continue;
      }
    }
    merged.push_back(d);
  }
  descriptors_ = std::move(merged);
}

template <class Allowed, class Change>
EFI_STATUS MemorySpaceMap::Update(uint64_t base, uint64_t length, Allowed allowed, Change change) {
  SplitAt(base);
  SplitAt(base + length);
  // Searched only after both splits, because an insertion invalidates iterators. The splits make
  // the range a run of whole descriptors; `last` is the list's end when the range reaches the end
  // of the space.
  auto first = std::find_if(descriptors_.begin(), descriptors_.end(),
                            [&](const Descriptor& d) { return d.BaseAddress == base; });
  auto last =
      std::find_if(first, descriptors_.end(), [&](const Descriptor& d) { return d.BaseAddress >= base + length; });
  // Every descriptor is tested before one is changed, so a refusal leaves no part of the range
  // altered.
  EFI_STATUS status = std::all_of(first, last, allowed) ? EFI_SUCCESS : EFI_UNSUPPORTED;
  if (!EFI_ERROR(status)) std::for_each(first, last, change);
  // Runs after a refusal as well, to join the pieces the splits made.
  Merge();
  return status;
}

EFI_STATUS MemorySpaceMap::Add(EFI_GCD_MEMORY_TYPE type, uint64_t base, uint64_t length, uint64_t capabilities) {
  if (length == 0 || type == EfiGcdMemoryTypeNonExistent || type >= EfiGcdMemoryTypeMaximum)
    return EFI_INVALID_PARAMETER;
  if (!InSpace(base, length)) return EFI_UNSUPPORTED;
  EFI_STATUS status = Update(
      base, length, [](const Descriptor& d) { return d.GcdMemoryType == EfiGcdMemoryTypeNonExistent; },
      [&](Descriptor& d) {
        d.GcdMemoryType = type;
        d.Capabilities = capabilities;
        d.Attributes = 0;
      });
  // Here the status from Update means that part of the range already has a type. A range outside
  // the space has returned EFI_UNSUPPORTED above.
  return status == EFI_UNSUPPORTED ? EFI_ACCESS_DENIED : status;
}

EFI_STATUS MemorySpaceMap::Describe(uint64_t address, Descriptor* descriptor) const {
  if (descriptor == nullptr) return EFI_INVALID_PARAMETER;
  // Below end_ some descriptor always contains the address, so the search that follows cannot come
  // back empty.
  if (address >= end_) return EFI_NOT_FOUND;
  *descriptor = *std::find_if(descriptors_.begin(), descriptors_.end(),
                              [&](const Descriptor& d) { return address < d.BaseAddress + d.Length; });
  return EFI_SUCCESS;
}

EFI_STATUS MemorySpaceMap::ChangeableRange(uint64_t base, uint64_t length) const {
  if (length == 0) return EFI_INVALID_PARAMETER;
  // Pages matter only for changes to existing ranges; Add takes any base and length within the
  // space.
  return PageAligned(base) && PageAligned(length) && InSpace(base, length) ? EFI_SUCCESS : EFI_UNSUPPORTED;
}

EFI_STATUS MemorySpaceMap::SetAttributes(uint64_t base, uint64_t length, uint64_t attributes) {
  if (EFI_STATUS status = ChangeableRange(base, length); EFI_ERROR(status)) return status;
  return Update(
      base, length,
      [&](const Descriptor& d) {
        return d.GcdMemoryType != EfiGcdMemoryTypeNonExistent && Covers(d.Capabilities, attributes);
      },
      [&](Descriptor& d) { d.Attributes = attributes; });
}

EFI_STATUS MemorySpaceMap::SetCapabilities(uint64_t base, uint64_t length, uint64_t capabilities) {
  if (EFI_STATUS status = ChangeableRange(base, length); EFI_ERROR(status)) return status;
  return Update(
      base, length,
      [&](const Descriptor& d) {
        // The reverse of the test in SetAttributes: new capabilities must still cover the
        // attributes in force, so a range with attribute 0x8 refuses capabilities of 0x7.
        return d.GcdMemoryType != EfiGcdMemoryTypeNonExistent && Covers(capabilities, d.Attributes);
      },
      [&](Descriptor& d) { d.Capabilities = capabilities; });
}

}  // namespace sim
