#include "sim/pi/hob_list_builder.h"

#include <cstring>
#include <string>

#include "shared_values.h"
#include "sim/core/firmware.h"
#include "sim/core/set_up_error.h"

namespace sim {

namespace {

constexpr size_t kAlignment = 8;
// The longest HOB a 16-bit HobLength can say at the list's alignment.
constexpr size_t kLongestHob = 0xFFFF & ~(kAlignment - 1);

// Rounds up to a multiple of 8: 13 gives 16, while 16 and 0 stay. The mask works because the
// alignment is a power of two.
size_t Aligned(size_t bytes) { return (bytes + kAlignment - 1) & ~(kAlignment - 1); }

// Clearing the whole struct also zeroes reserved fields and padding, which the adders copy into
// the list as raw bytes.
template <typename Hob>
Hob Zeroed() {
  Hob hob;
  std::memset(&hob, 0, sizeof hob);
  return hob;
}

}  // namespace

EFI_STATUS HobList::Publish(Firmware& firmware) const {
  return firmware.BootServices()->InstallConfigurationTable(&shared_values::EFI_HOB_LIST_GUID, words_.get());
}

HobListBuilder& HobListBuilder::BootMode(EFI_BOOT_MODE mode) {
  boot_mode_ = mode;
  return *this;
}

HobListBuilder& HobListBuilder::WithoutHandoff() {
  handoff_ = false;
  return *this;
}

void HobListBuilder::Add(UINT16 type, const void* body, size_t body_bytes) {
  const size_t hob_bytes = sizeof(EFI_HOB_GENERIC_HEADER) + Aligned(body_bytes);
  if (hob_bytes > kLongestHob)
    throw SetUpError("HOB list: a HOB of " + std::to_string(hob_bytes) +
                     " bytes, more than its 16-bit HobLength can say");
  EFI_HOB_GENERIC_HEADER header = {type, static_cast<UINT16>(hob_bytes), 0};
  const auto* header_bytes = reinterpret_cast<const uint8_t*>(&header);
  hobs_.insert(hobs_.end(), header_bytes, header_bytes + sizeof header);
  const auto* body_start = static_cast<const uint8_t*>(body);
  hobs_.insert(hobs_.end(), body_start, body_start + body_bytes);
  hobs_.resize(hobs_.size() + Aligned(body_bytes) - body_bytes, 0);
}

HobListBuilder& HobListBuilder::AddGuid(const EFI_GUID& name, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> body(sizeof name);
  std::memcpy(body.data(), &name, sizeof name);
  body.insert(body.end(), data.begin(), data.end());
  Add(shared_values::EFI_HOB_TYPE_GUID_EXTENSION, body.data(), body.size());
  return *this;
}

HobListBuilder& HobListBuilder::AddResourceDescriptor(EFI_RESOURCE_TYPE type, EFI_RESOURCE_ATTRIBUTE_TYPE attributes,
                                                      EFI_PHYSICAL_ADDRESS start, UINT64 length) {
  auto hob = Zeroed<EFI_HOB_RESOURCE_DESCRIPTOR>();
  hob.ResourceType = type;
  hob.ResourceAttribute = attributes;
  hob.PhysicalStart = start;
  hob.ResourceLength = length;
  // Skips the struct's own header, still zero here, because Add writes the real one.
  Add(EFI_HOB_TYPE_RESOURCE_DESCRIPTOR, reinterpret_cast<uint8_t*>(&hob) + sizeof hob.Header,
      sizeof hob - sizeof hob.Header);
  return *this;
}

HobListBuilder& HobListBuilder::AddMemoryAllocation(const EFI_GUID& name, EFI_PHYSICAL_ADDRESS base, UINT64 length,
                                                    EFI_MEMORY_TYPE type) {
  auto hob = Zeroed<EFI_HOB_MEMORY_ALLOCATION>();
  hob.AllocDescriptor.Name = name;
  hob.AllocDescriptor.MemoryBaseAddress = base;
  hob.AllocDescriptor.MemoryLength = length;
  hob.AllocDescriptor.MemoryType = type;
  Add(EFI_HOB_TYPE_MEMORY_ALLOCATION, &hob.AllocDescriptor, sizeof hob.AllocDescriptor);
  return *this;
}

HobListBuilder& HobListBuilder::AddFirmwareVolume(EFI_PHYSICAL_ADDRESS base, UINT64 length) {
  auto hob = Zeroed<EFI_HOB_FIRMWARE_VOLUME>();
  hob.BaseAddress = base;
  hob.Length = length;
  Add(EFI_HOB_TYPE_FV, &hob.BaseAddress, sizeof hob - sizeof hob.Header);
  return *this;
}

HobListBuilder& HobListBuilder::AddCpu(UINT8 memory_space_bits, UINT8 io_space_bits) {
  auto hob = Zeroed<EFI_HOB_CPU>();
  hob.SizeOfMemorySpace = memory_space_bits;
  hob.SizeOfIoSpace = io_space_bits;
  Add(EFI_HOB_TYPE_CPU, &hob.SizeOfMemorySpace, sizeof hob - sizeof hob.Header);
  return *this;
}

HobListBuilder& HobListBuilder::AddRaw(UINT16 type, UINT16 hob_length, const std::vector<uint8_t>& body) {
  // The position is taken before Add appends, and as an index, since growing the vector may move
  // its bytes. The true length Add stored is then overwritten with the claimed one.
  size_t at = hobs_.size();
  Add(type, body.data(), body.size());
  std::memcpy(&hobs_[at] + offsetof(EFI_HOB_GENERIC_HEADER, HobLength), &hob_length, sizeof hob_length);
  return *this;
}

HobList HobListBuilder::Build() const {
  const size_t handoff_bytes = handoff_ ? sizeof(EFI_HOB_HANDOFF_INFO_TABLE) : 0;
  const size_t end_at = handoff_bytes + hobs_.size();
  const size_t bytes = end_at + sizeof(EFI_HOB_GENERIC_HEADER);
  HobList list;
  list.bytes_ = bytes;
  list.words_ = std::make_unique<uint64_t[]>(bytes / sizeof(uint64_t));
  auto* start = reinterpret_cast<uint8_t*>(list.words_.get());
  const auto base = reinterpret_cast<EFI_PHYSICAL_ADDRESS>(start);

  if (handoff_) {
    auto handoff = Zeroed<EFI_HOB_HANDOFF_INFO_TABLE>();
    handoff.Header = {EFI_HOB_TYPE_HANDOFF, sizeof handoff, 0};
    handoff.Version = EFI_HOB_HANDOFF_TABLE_VERSION;
    handoff.BootMode = boot_mode_;
    // The list's own memory, all of it taken.
    handoff.EfiMemoryBottom = base;
    handoff.EfiMemoryTop = base + bytes;
    handoff.EfiFreeMemoryBottom = base + bytes;
    handoff.EfiFreeMemoryTop = base + bytes;
    handoff.EfiEndOfHobList = base + end_at;
    std::memcpy(start, &handoff, sizeof handoff);
  }
  if (!hobs_.empty()) std::memcpy(start + handoff_bytes, hobs_.data(), hobs_.size());
  EFI_HOB_GENERIC_HEADER end = {shared_values::EFI_HOB_TYPE_END_OF_HOB_LIST, sizeof end, 0};
  std::memcpy(start + end_at, &end, sizeof end);
  return list;
}

}  // namespace sim
