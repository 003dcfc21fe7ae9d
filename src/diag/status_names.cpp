#include "diag/status_names.h"

#include "platform/status.h"

namespace pcm {
namespace {

constexpr const CHAR8* WarningNames[] = {
    "Success",
    "Warning Unknown Glyph",
    "Warning Delete Failure",
    "Warning Write Failure",
    "Warning Buffer Too Small",
    "Warning Stale Data",
};

// Error n stands at index n - 1.
constexpr const CHAR8* ErrorNames[] = {
    "Load Error",           "Invalid Parameter",  "Unsupported",
    "Bad Buffer Size",      "Buffer Too Small",   "Not Ready",
    "Device Error",         "Write Protected",    "Out of Resources",
    "Volume Corrupt",       "Volume Full",        "No Media",
    "Media changed",        "Not Found",          "Access Denied",
    "No Response",          "No mapping",         "Time out",
    "Not started",          "Already started",    "Aborted",
    "ICMP Error",           "TFTP Error",         "Protocol Error",
    "Incompatible Version", "Security Violation", "CRC Error",
    "End of Media",         "Reserved (29)",      "Reserved (30)",
    "End of File",          "Invalid Language",   "Compromised Data",
};

template <typename T, UINT64 N>
constexpr UINT64 CountOf(T (&)[N]) {
  return N;
}

}  // namespace

const CHAR8* StatusName(EFI_STATUS status) {
  if (!EFI_ERROR(status)) return status < CountOf(WarningNames) ? WarningNames[status] : nullptr;
  EFI_STATUS code = status & ~kEfiErrorBit;
  return code >= 1 && code <= CountOf(ErrorNames) ? ErrorNames[code - 1] : nullptr;
}

}  // namespace pcm
