// The platform's hash protocol: SHA-256 only, computed with the probe's own SHA-256. It keeps
// every range it was asked to hash, so that the checks can tell which flash regions the driver
// verified.
#pragma once

#include "platform/types.h"

namespace fwtest {

struct HashedRange {
  UINT64 address;
  UINT64 size;
};

// Installs the protocol on a new handle.
[[nodiscard]] EFI_STATUS InstallHashService();

UINTN HashedRangeCount();
const HashedRange& HashedRangeAt(UINTN index);
// Ranges beyond the log's capacity are counted but not kept.
UINTN HashedRangesLost();

}  // namespace fwtest
