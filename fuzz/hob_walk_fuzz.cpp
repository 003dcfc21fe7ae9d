// The HOB walk over arbitrary lists: the input follows a hand-off HOB whose end of list is the
// input's end, as a PI list is handed over. The walk must end and never read outside the list
// (the sanitizer watches the exactly sized buffer).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "lib/hob_list.h"

namespace {

constexpr EFI_GUID kNames[] = {
    {0xDBA6A7E3, 0xBB57, 0x4BE7, {0x8A, 0xF8, 0xD5, 0x78, 0xDB, 0x7E, 0x56, 0x87}},
    {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const size_t bytes = sizeof(EFI_HOB_HANDOFF_INFO_TABLE) + size;
  auto list = std::make_unique<uint8_t[]>(bytes);
  EFI_HOB_HANDOFF_INFO_TABLE handoff = {};
  handoff.Header = {EFI_HOB_TYPE_HANDOFF, sizeof handoff, 0};
  handoff.EfiEndOfHobList = reinterpret_cast<EFI_PHYSICAL_ADDRESS>(list.get() + bytes);
  std::memcpy(list.get(), &handoff, sizeof handoff);
  if (size != 0) std::memcpy(list.get() + sizeof handoff, data, size);

  pcm::HobList = reinterpret_cast<EFI_HOB_GENERIC_HEADER*>(list.get());
  for (const EFI_GUID& name : kNames) {
    // Every match is followed on from the HOB after it, until the walk reports no more.
    for (const EFI_HOB_GUID_TYPE* hob = pcm::GuidHobFindFirst(name); hob != nullptr;) {
      const auto* at = reinterpret_cast<const uint8_t*>(hob);
      uint16_t length;
      std::memcpy(&length, at + offsetof(EFI_HOB_GENERIC_HEADER, HobLength), sizeof length);
      const uint8_t* next = at + length;
      hob = pcm::GuidHobFindNext(name, reinterpret_cast<const EFI_HOB_GENERIC_HEADER*>(next));
    }
  }
  pcm::HobList = nullptr;
  return 0;
}
