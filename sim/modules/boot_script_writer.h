// Another firmware module that records the S3 boot script, as the driver's neighbours do: it
// keeps the script in a table of its own below 4 GiB and records the table in the shared
// DXE-side record. When it comes first it creates the record itself, in a page below 4 GiB, and
// publishes the record's address in the platform configuration database; otherwise it records
// into the record it finds published. Its entries are filler bytes: nobody here replays them.
#pragma once

#include <cstdint>

#include "platform/boot_script.h"
#include "platform/status.h"

namespace sim {

class Firmware;
class PcdDatabase;

class BootScriptWriter {
 public:
  BootScriptWriter(Firmware& firmware, PcdDatabase& pcd, UINT32 script_length, UINT16 table_pages);
  BootScriptWriter(const BootScriptWriter&) = delete;
  BootScriptWriter& operator=(const BootScriptWriter&) = delete;

  // Finds or creates the record and records the script in it, unless it holds a table already.
  [[nodiscard]] EFI_STATUS Record();

  // The record this module created (null when it found one), and its table (0 before Record).
  const BOOT_SCRIPT_RECORD* OwnRecord() const { return own_record_; }
  EFI_PHYSICAL_ADDRESS Table() const { return table_; }
  UINT32 ScriptLength() const { return script_length_; }
  UINT16 TablePages() const { return table_pages_; }

 private:
  [[nodiscard]] EFI_STATUS AllocateBelow4GiB(UINTN pages, EFI_PHYSICAL_ADDRESS* address);

  Firmware& firmware_;
  PcdDatabase& pcd_;
  UINT32 script_length_;
  UINT16 table_pages_;
  BOOT_SCRIPT_RECORD* own_record_ = nullptr;
  EFI_PHYSICAL_ADDRESS table_ = 0;
};

}  // namespace sim
