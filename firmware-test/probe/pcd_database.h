// The platform's configuration database, published as the PI PCD protocol: the flash map's
// address, the flash part candidates and the boot script tokens. It records every call, so
// that the checks can tell what the driver read and wrote, and counts as a fault any call it
// cannot answer: a token or space it lacks, a value of another width, a member no module of
// this platform should need.
#pragma once

#include "report.h"

namespace fwtest {

enum class PcdMember : UINT8 { Get32, Get64, GetPtr, GetSize, Set32, Set64, GetNextToken };

struct PcdCall {
  PcdMember member;
  const EFI_GUID* space;  // the database's own GUID; null for a space it lacks
  UINTN token;            // for GetNextToken, the token it answered with
  UINT64 value;           // what was written
};

// Installs the protocol on a new handle.
[[nodiscard]] EFI_STATUS InstallPcdDatabase();

UINTN PcdCallCount();
const PcdCall& PcdCallAt(UINTN index);
// Calls beyond the log's capacity are counted but not kept.
UINTN PcdCallsLost();
UINTN PcdFaultCount();
// What the first fault was.
const Text& PcdFirstFault();
// The token's current value, 0 for one the database lacks.
UINT64 PcdValue(const EFI_GUID& space, UINTN token);
// Whether the log holds a call of the member for the token.
bool PcdLogged(PcdMember member, const EFI_GUID& space, UINTN token);

}  // namespace fwtest
