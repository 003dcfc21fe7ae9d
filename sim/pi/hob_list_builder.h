// Builds a HOB list as the PEI phase hands it to DXE: the hand-off (PHIT) HOB first, whose
// EfiEndOfHobList is the address of the end HOB, then the HOBs added, 8-byte aligned, then the
// end HOB. The built list sits in memory of its own that stays put, as the list a firmware
// publishes under EFI_HOB_LIST_GUID does.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/hob.h"
#include "platform/status.h"

namespace sim {

class Firmware;

class HobList {
 public:
  const EFI_HOB_GENERIC_HEADER* Start() const { return reinterpret_cast<const EFI_HOB_GENERIC_HEADER*>(words_.get()); }
  size_t Bytes() const { return bytes_; }
  // Installs the list as the configuration table EFI_HOB_LIST_GUID.
  [[nodiscard]] EFI_STATUS Publish(Firmware& firmware) const;

 private:
  friend class HobListBuilder;
  std::unique_ptr<uint64_t[]> words_;
  size_t bytes_ = 0;
};

class HobListBuilder {
 public:
  HobListBuilder& BootMode(EFI_BOOT_MODE mode);
  // A list that does not begin with the hand-off HOB, as a broken or foreign producer makes.
  HobListBuilder& WithoutHandoff();

  // Each HOB is padded with zeros to the list's 8-byte alignment; one longer than its 16-bit
  // HobLength can say (0xFFF8 bytes) is a SetUpError.
  HobListBuilder& AddGuid(const EFI_GUID& name, const std::vector<uint8_t>& data);
  HobListBuilder& AddResourceDescriptor(EFI_RESOURCE_TYPE type, EFI_RESOURCE_ATTRIBUTE_TYPE attributes,
                                        EFI_PHYSICAL_ADDRESS start, UINT64 length);
  HobListBuilder& AddMemoryAllocation(const EFI_GUID& name, EFI_PHYSICAL_ADDRESS base, UINT64 length,
                                      EFI_MEMORY_TYPE type);
  HobListBuilder& AddFirmwareVolume(EFI_PHYSICAL_ADDRESS base, UINT64 length);
  HobListBuilder& AddCpu(UINT8 memory_space_bits, UINT8 io_space_bits);
  // A HOB of any type whose header claims `hob_length` bytes while `body` (padded to 8) follows
  // its header in memory: for lists that lie about their lengths.
  HobListBuilder& AddRaw(UINT16 type, UINT16 hob_length, const std::vector<uint8_t>& body);

  HobList Build() const;

 private:
  void Add(UINT16 type, const void* body, size_t body_bytes);

  EFI_BOOT_MODE boot_mode_ = BOOT_WITH_FULL_CONFIGURATION;
  bool handoff_ = true;
  std::vector<uint8_t> hobs_;  // after the hand-off HOB, without the end HOB
};

}  // namespace sim
