#include "hob_list.h"

#include "firmware.h"
#include "platform/status.h"
#include "platform_values.h"

namespace fwtest {

namespace {

using namespace platform;

struct HobHeader {
  UINT16 type;
  UINT16 length;  // the whole HOB
  UINT32 reserved;
};

struct HandoffTable {
  HobHeader header;
  UINT32 version;
  UINT32 boot_mode;
  UINT64 memory_top;
  UINT64 memory_bottom;
  UINT64 free_memory_top;
  UINT64 free_memory_bottom;
  UINT64 end_of_list;
};
static_assert(sizeof(HandoffTable) == 56);

struct PlatformHob {
  HobHeader header;
  EFI_GUID name;
  UINT64 data;
};
static_assert(sizeof(PlatformHob) == 32);

struct HobList {
  HandoffTable handoff;
  PlatformHob platform;
  HobHeader end;
};

constexpr UINT32 kFullConfiguration = 0;
// What the platform HOB carries: its board revision, of no use to the driver.
constexpr UINT64 kBoardRevision = 3;

}  // namespace

EFI_STATUS InstallHobList() {
  // Boot-services data, as the DXE core keeps the list it was handed; it lives for the boot.
  HobList* list = nullptr;
  EFI_STATUS status = firmware.boot->AllocatePool(EfiBootServicesData, sizeof *list, reinterpret_cast<VOID**>(&list));
  if (EFI_ERROR(status)) return status;
  const auto start = reinterpret_cast<UINT64>(list);
  const UINT64 end = start + sizeof *list;
  // The list is all the memory it describes: nothing of it is left free.
  list->handoff = {
      {kHobHandoff, sizeof(HandoffTable), 0}, kHandoffTableVersion, kFullConfiguration, end, start, end, end,
      reinterpret_cast<UINT64>(&list->end)};
  list->platform = {{kHobGuidExtension, sizeof(PlatformHob), 0}, kPlatformHob, kBoardRevision};
  list->end = {kHobEnd, sizeof(HobHeader), 0};
  return firmware.boot->InstallConfigurationTable(&kHobListTable, list);
}

}  // namespace fwtest
