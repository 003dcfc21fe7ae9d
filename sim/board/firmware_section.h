// [firmware]: what the firmware tells the driver about itself in its system table.
#pragma once

#include <string>

#include "platform/tables/system_table.h"

namespace sim {

struct BoardSection;

struct FirmwareDescription {
  UINT32 system_table_revision = EFI_2_70_SYSTEM_TABLE_REVISION;
  std::u16string vendor = u"PCM Simulator";
  UINT32 revision = 0x00010000;
};

extern const BoardSection kFirmwareSection;

}  // namespace sim
