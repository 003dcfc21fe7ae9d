// SHA-256 as FIPS 180-4 defines it, the probe's own: the hash protocol the platform gives the
// driver computes its digests with it, and it is held to the standard's test vectors first.
#pragma once

#include "report.h"

namespace fwtest {

struct Sha256Digest {
  UINT8 bytes[32];
};

Sha256Digest Sha256(const void* message, UINT64 size);

// Checks the digests of the standard's examples; true when all are right.
bool CheckSha256(Report& report);

}  // namespace fwtest
