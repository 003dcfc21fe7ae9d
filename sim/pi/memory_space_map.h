// The DXE foundation's memory space map (the global coherency domain's memory side): the
// processor's address space cut into descriptors of a GCD memory type with capabilities and
// attributes. Plain C++; the DXE services table serves it to the driver.
//
// The simulator's choices where PI leaves one:
// - The address space has 36 bits unless the board says otherwise, and starts non-existent.
// - Attributes and capabilities are kept per 4 KiB page: a base or length that is not page
//   aligned is EFI_UNSUPPORTED, as is any range that holds non-existent memory.
// - Neighbouring descriptors that agree in everything are merged after every change.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/status.h"
#include "platform/tables/dxe_services.h"

namespace sim {

class MemorySpaceMap {
 public:
  explicit MemorySpaceMap(unsigned address_bits = 36);

  // AddMemorySpace: EFI_INVALID_PARAMETER for a zero length or a type that cannot be added,
  // EFI_UNSUPPORTED past the address space, EFI_ACCESS_DENIED where memory was added before.
  [[nodiscard]] EFI_STATUS Add(EFI_GCD_MEMORY_TYPE type, uint64_t base, uint64_t length, uint64_t capabilities);
  // GetMemorySpaceDescriptor: EFI_NOT_FOUND past the address space.
  [[nodiscard]] EFI_STATUS Describe(uint64_t address, EFI_GCD_MEMORY_SPACE_DESCRIPTOR* descriptor) const;
  // SetMemorySpaceAttributes: EFI_INVALID_PARAMETER for a zero length; EFI_UNSUPPORTED for a
  // range the map cannot change or attributes beyond the capabilities of any part of it.
  [[nodiscard]] EFI_STATUS SetAttributes(uint64_t base, uint64_t length, uint64_t attributes);
  // SetMemorySpaceCapabilities: as SetAttributes, and EFI_UNSUPPORTED for capabilities that do
  // not cover the attributes in place.
  [[nodiscard]] EFI_STATUS SetCapabilities(uint64_t base, uint64_t length, uint64_t capabilities);

  const std::vector<EFI_GCD_MEMORY_SPACE_DESCRIPTOR>& Descriptors() const { return descriptors_; }

 private:
  using Descriptor = EFI_GCD_MEMORY_SPACE_DESCRIPTOR;
  bool InSpace(uint64_t base, uint64_t length) const;
  // Whether attributes or capabilities can be set on the range at all.
  EFI_STATUS ChangeableRange(uint64_t base, uint64_t length) const;
  // Makes a descriptor begin at `address`, unless it is the end of the space.
  void SplitAt(uint64_t address);
  void Merge();
  // Checks that every descriptor of the (existing, aligned) range passes `allowed`, then
  // applies `change` to each.
  template <class Allowed, class Change>
  EFI_STATUS Update(uint64_t base, uint64_t length, Allowed allowed, Change change);

  uint64_t end_;
  std::vector<Descriptor> descriptors_;  // in address order, covering the whole space
};

}  // namespace sim
