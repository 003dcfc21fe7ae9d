// The DXE services table as the DXE foundation publishes it, under its GUID in the
// configuration table. Its memory space members serve a MemorySpaceMap the board lays out;
// memory allocation within that map, the I/O space and the dispatcher are not modelled: those
// members answer EFI_UNSUPPORTED and record a fault. The members serve the most recently built
// live model; with none alive a call is a fault and EFI_UNSUPPORTED too.
//
// Effects: MemoryAttributesChanged "0xFF300000+0xD00000 UC|RUNTIME" for each successful
// SetMemorySpaceAttributes.
#pragma once

#include "platform/tables/dxe_services.h"
#include "sim/core/live_model.h"
#include "sim/pi/memory_space_map.h"

namespace sim {

class Firmware;

class DxeServices {
 public:
  DxeServices(Firmware& firmware, MemorySpaceMap map);
  DxeServices(const DxeServices&) = delete;
  DxeServices& operator=(const DxeServices&) = delete;

  // Installs the table as a configuration table. It must outlive the firmware's use.
  [[nodiscard]] EFI_STATUS Install();
  EFI_DXE_SERVICES* Table() { return &table_; }
  MemorySpaceMap& Map() { return map_; }

 private:
  friend struct DxeMembers;

  Firmware& firmware_;
  MemorySpaceMap map_;
  EFI_DXE_SERVICES table_{};
  LiveModel<DxeServices> live_{this};
};

}  // namespace sim
