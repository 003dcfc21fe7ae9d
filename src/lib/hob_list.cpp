#include "lib/hob_list.h"

#include "lib/config_table.h"
#include "lib/guid_ops.h"
#include "lib/lookup_watch.h"
#include "lib/mem.h"
#include "lib/unaligned.h"
#include "platform/status.h"

namespace pcm {

DRIVER_STATE constinit EFI_HOB_GENERIC_HEADER* HobList = nullptr;

namespace {

constexpr UINTN kNoEnd = ~UINTN{0};

// Where the walk must stop: the hand-off HOB's end of the list when `hob` lies in a list that
// begins with one, otherwise only the end HOB ends the walk.
UINTN WalkEnd(const EFI_HOB_GENERIC_HEADER* hob) {
  const auto* list = reinterpret_cast<const UINT8*>(HobList);
  if (list == nullptr || reinterpret_cast<const UINT8*>(hob) < list ||
      LoadU16(list + offsetof(EFI_HOB_GENERIC_HEADER, HobType)) != EFI_HOB_TYPE_HANDOFF ||
      LoadU16(list + offsetof(EFI_HOB_GENERIC_HEADER, HobLength)) < sizeof(EFI_HOB_HANDOFF_INFO_TABLE))
    return kNoEnd;
  return static_cast<UINTN>(LoadU64(list + offsetof(EFI_HOB_HANDOFF_INFO_TABLE, EfiEndOfHobList)));
}

}  // namespace

const EFI_HOB_GENERIC_HEADER* HobListGet() {
  // A miss leaves the slot null, so that a later call looks again.
  if (HobList == nullptr) static_cast<void>(ConfigTableFind(EFI_HOB_LIST_GUID, &HobList));
  return HobList;
}

const EFI_HOB_GUID_TYPE* GuidHobFindNext(const EFI_GUID& guid, const EFI_HOB_GENERIC_HEADER* hob) {
  const UINTN end = WalkEnd(hob);
  UINTN at = reinterpret_cast<UINTN>(hob);
  // Every comparison is against the room left below the end, so no sum can wrap. A list whose
  // lengths break the 8-byte alignment is still walked, with unaligned reads.
  while (at < end && end - at >= sizeof(EFI_HOB_GENERIC_HEADER)) {
    const auto* bytes = reinterpret_cast<const UINT8*>(at);
    const UINT16 type = LoadU16(bytes + offsetof(EFI_HOB_GENERIC_HEADER, HobType));
    const UINT16 length = LoadU16(bytes + offsetof(EFI_HOB_GENERIC_HEADER, HobLength));
    if (type == EFI_HOB_TYPE_END_OF_HOB_LIST || length < sizeof(EFI_HOB_GENERIC_HEADER) || length > end - at)
      return nullptr;
    if (type == EFI_HOB_TYPE_GUID_EXTENSION) {
      if (length < sizeof(EFI_HOB_GUID_TYPE)) return nullptr;
      EFI_GUID name;
      MemCopy(&name, bytes + offsetof(EFI_HOB_GUID_TYPE, Name), sizeof name);
      if (GuidEqual(name, guid)) return reinterpret_cast<const EFI_HOB_GUID_TYPE*>(bytes);
    }
    at += length;
  }
  return nullptr;
}

const EFI_HOB_GUID_TYPE* GuidHobFindFirst(const EFI_GUID& guid) {
  const EFI_HOB_GENERIC_HEADER* list = HobListGet();
  const EFI_HOB_GUID_TYPE* hob = list == nullptr ? nullptr : GuidHobFindNext(guid, list);
  LookupMade(LookupKind::Hob, guid, 1, hob == nullptr ? EFI_NOT_FOUND : EFI_SUCCESS);
  return hob;
}

EFI_STATUS HobListStartup(EFI_HANDLE, EFI_SYSTEM_TABLE*) {
  HobListGet();
  return EFI_SUCCESS;
}

}  // namespace pcm
