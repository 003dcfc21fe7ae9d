/*
 * Measures the script plus its terminate entry against the table's pages and, when it fits, writes
 * the entry and the total length into the table. The record itself is only read.
 */
#include "boot/boot_script_table.h"

#include "lib/mem.h"
#include "platform/memory.h"

namespace pcm {

UINT32 TerminatedScriptLength(const BOOT_SCRIPT_RECORD& record) {
  // Widened before adding, so that a huge ScriptLength cannot wrap round and seem to fit.
  const UINT64 terminated = UINT64{record.ScriptLength} + sizeof BOOT_SCRIPT_TERMINATE_ENTRY;
  if (record.TableAddress == 0 || terminated > UINT64{record.TablePages} * EFI_PAGE_SIZE) return 0;
  return static_cast<UINT32>(terminated);
}

UINT64 BootScriptClose(const BOOT_SCRIPT_RECORD& record) {
  const UINT32 length = TerminatedScriptLength(record);
  if (length == 0) return 0;
  auto* table = reinterpret_cast<UINT8*>(static_cast<UINTN>(record.TableAddress));
  MemCopy(table + record.ScriptLength, BOOT_SCRIPT_TERMINATE_ENTRY, sizeof BOOT_SCRIPT_TERMINATE_ENTRY);
  MemCopy(table + BOOT_SCRIPT_TABLE_LENGTH_OFFSET, &length, sizeof length);
  return record.TableAddress;
}

}  // namespace pcm
