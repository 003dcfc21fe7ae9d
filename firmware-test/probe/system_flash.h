// QEMU's system flash as the platform laid it out below U-Boot's ROM, and what the driver did
// with it: which regions of the flash map it verified through the platform's hash protocol,
// and which flash part it identified by talking to QEMU's flash model.
#pragma once

#include "platform_values.h"
#include "report.h"

namespace fwtest {

// The flash's bytes at the parts' ID address.
struct FlashSnapshot {
  UINT8 bytes[64];
};
FlashSnapshot TakeFlashSnapshot();

// The flash map lists the platform's regions, each with the digest of its contents.
void CheckFlashLayout(Report& report);
// The driver hashed every region where the map puts it, and nothing else.
void CheckRegionsVerified(Report& report);
// The part the driver chose, the one it passed over, and the flash back in read-array mode:
// `before` was taken before the driver started.
void CheckFlashIdentification(Report& report, const FlashSnapshot& before);

// The driver read the candidate's interface parameters: it got as far as probing the part.
bool CandidateProbed(const platform::FlashCandidate& candidate);

}  // namespace fwtest
