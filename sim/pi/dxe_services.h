// The DXE services table as the DXE foundation publishes it, under its GUID in the
// configuration table. Its memory space members serve a MemorySpaceMap the board lays out;
// memory allocation within that map, the I/O space and the dispatcher are not modelled: those
// members answer EFI_UNSUPPORTED and record a fault.
//
// Effects: MemoryAttributesChanged "0xFF300000+0xD00000 UC|RUNTIME" for each successful
// SetMemorySpaceAttributes.
#pragma once

#include "platform/tables/dxe_services.h"
#include "sim/pi/memory_space_map.h"

namespace sim {

class Firmware;

class DxeServices {
 public:
  DxeServices(Firmware& firmware, MemorySpaceMap map);
  ~DxeServices();
  DxeServices(const DxeServices&) = delete;
  DxeServices& operator=(const DxeServices&) = delete;

  // Installs the table as a configuration table. It must outlive the firmware's use.
  [[nodiscard]] EFI_STATUS Install();
  EFI_DXE_SERVICES* Table() { return &table_; }
  MemorySpaceMap& Map() { return map_; }

  // The model the EFIAPI members serve: the most recently built live one.
  static DxeServices& Current();

 private:
  friend struct DxeMembers;

  Firmware& firmware_;
  MemorySpaceMap map_;
  EFI_DXE_SERVICES table_{};
};

}  // namespace sim
