// The UEFI global console variables, as the probe sets and reads them through the firmware's
// runtime services.
#pragma once

#include "firmware.h"
#include "lib/pool.h"
#include "platform/status.h"
#include "report.h"
#include "test_path.h"

namespace fwtest {

struct VariableContents {
  EFI_STATUS status = EFI_SUCCESS;
  UINT32 attributes = 0;
  UINTN size = 0;
  pcm::PoolPtr<UINT8> data;
};

// Reads a global variable whole; status is GetVariable's (EFI_NOT_FOUND for an absent one).
void ReadGlobalVariable(const char* name, VariableContents& contents);

// Sets a console variable the way platform set-up does: non-volatile, boot service and runtime
// access. Falls back to a volatile variable, and says so, if the firmware refuses non-volatile.
bool SetConsoleVariable(Report& report, const char* name, const TestPath& devices);

}  // namespace fwtest
