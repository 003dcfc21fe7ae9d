#include "diag/status_names.h"

#include "platform/status.h"

namespace pcm {
namespace {

constexpr UINT64 kWarningCount = 6;
constexpr UINT64 kErrorCount = 33;

// The names back to back, each with its terminator: warnings 0 to 5, then errors 1 to 33. One
// block rather than a table of pointers, which would cost as much again and a relocation each.
constexpr CHAR8 kNames[] =
    "Success\0Warning Unknown Glyph\0Warning Delete Failure\0Warning Write Failure\0"
    "Warning Buffer Too Small\0Warning Stale Data\0"
    "Load Error\0Invalid Parameter\0Unsupported\0Bad Buffer Size\0Buffer Too Small\0Not Ready\0"
    "Device Error\0Write Protected\0Out of Resources\0Volume Corrupt\0Volume Full\0No Media\0"
    "Media changed\0Not Found\0Access Denied\0No Response\0No mapping\0Time out\0Not started\0"
    "Already started\0Aborted\0ICMP Error\0TFTP Error\0Protocol Error\0Incompatible Version\0"
    "Security Violation\0CRC Error\0End of Media\0Reserved (29)\0Reserved (30)\0End of File\0"
    "Invalid Language\0Compromised Data";

constexpr UINT64 NameCount() {
  UINT64 terminators = 0;
  for (CHAR8 c : kNames) terminators += c == '\0' ? 1 : 0;
  return terminators;
}
static_assert(NameCount() == kWarningCount + kErrorCount);

const CHAR8* NthName(UINT64 index) {
  const CHAR8* name = kNames;
  for (; index > 0; --index)
    while (*name++ != '\0') {
    }
  return name;
}

}  // namespace

const CHAR8* StatusName(EFI_STATUS status) {
  if (!EFI_ERROR(status)) return status < kWarningCount ? NthName(status) : nullptr;
  EFI_STATUS code = status & ~kEfiErrorBit;
  return code >= 1 && code <= kErrorCount ? NthName(kWarningCount + code - 1) : nullptr;
}

}  // namespace pcm
