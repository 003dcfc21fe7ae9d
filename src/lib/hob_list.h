// The HOB list the PEI phase handed over, and the search for its GUID extension HOBs.
//
// The list is outside data, so the walk is bounded: a HOB shorter than its header, or a GUID
// extension HOB shorter than its 24-byte header, ends it; and when the list begins with the
// hand-off HOB, as PI lists do, nothing at or above its EfiEndOfHobList is read.
#pragma once

#include "lib/driver_state.h"
#include "platform/hob.h"
#include "platform/tables/system_table.h"

namespace pcm {

// The first HOB, cached on the first lookup that finds the list; null while there is none.
extern EFI_HOB_GENERIC_HEADER* HobList;

const EFI_HOB_GENERIC_HEADER* HobListGet();

// The first GUID extension HOB named `guid` from `hob` on (`hob` itself included), or null.
// The HOB may sit at any alignment: read its fields with unaligned loads.
const EFI_HOB_GUID_TYPE* GuidHobFindNext(const EFI_GUID& guid, const EFI_HOB_GENERIC_HEADER* hob);
const EFI_HOB_GUID_TYPE* GuidHobFindFirst(const EFI_GUID& guid);

// The start-up step.
[[nodiscard]] EFI_STATUS HobListStartup(EFI_HANDLE image_handle, EFI_SYSTEM_TABLE* system_table);

}  // namespace pcm
