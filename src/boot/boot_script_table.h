// The boot script table as this driver touches it. The driver writes no entries of its own: it
// only closes the script that other modules recorded, with the terminate entry and the table's
// total length.
#pragma once

#include "platform/boot_script.h"

namespace pcm {

// The script's length with its terminate entry, when that much fits in the table's pages; 0
// otherwise (no table, or a ScriptLength that runs past the table's memory).
UINT32 TerminatedScriptLength(const BOOT_SCRIPT_RECORD& record);

// Writes the terminate entry after the script and the total length into the table's header,
// leaving ScriptLength as it is: an entry appended later overwrites the terminate entry, and the
// next close writes it again. A script with no room left for the entry is not touched. Returns
// the address of the table closed, 0 when none was.
UINT64 BootScriptClose(const BOOT_SCRIPT_RECORD& record);

}  // namespace pcm
