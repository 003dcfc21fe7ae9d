#include "flash/flash_map.h"

#include "flash/flash_map_table.h"
#include "lib/mem.h"
#include "lib/pool.h"
#include "platform/status.h"

namespace pcm {

EFI_STATUS VerifyRegionDigest(const EFI_HASH_PROTOCOL* hash, UINT8 hash_type, const UINT8* expected,
                              EFI_PHYSICAL_ADDRESS address, UINT64 size) {
  // A region of no bytes has no digest: UEFI's hash protocol refuses an empty message, so it is
  // refused here too rather than left to a protocol that might answer for it.
  if (hash == nullptr || expected == nullptr || address == 0 || size == 0) return EFI_INVALID_PARAMETER;
  if (hash_type != FlashMapHashSha256) return EFI_UNSUPPORTED;
  UINTN digest_size = 0;
  EFI_STATUS status = hash->GetHashSize(hash, &EFI_HASH_ALGORITHM_SHA256_GUID, &digest_size);
  if (EFI_ERROR(status)) return status;
  // The hash writes a whole SHA-256 digest and the entry holds one: a smaller size would have it
  // write past the buffer and compare too few bytes to decide anything, a larger one would read
  // past the entry.
  if (digest_size != sizeof(EFI_SHA256_HASH)) return EFI_SECURITY_VIOLATION;

  PoolPtr<UINT8> digest(static_cast<UINT8*>(PoolAlloc(sizeof(EFI_SHA256_HASH))));
  if (!digest) return EFI_OUT_OF_RESOURCES;
  EFI_HASH_OUTPUT output;
  output.Sha256Hash = reinterpret_cast<EFI_SHA256_HASH*>(digest.get());
  status =
      hash->Hash(hash, &EFI_HASH_ALGORITHM_SHA256_GUID, FALSE, reinterpret_cast<const UINT8*>(address), size, &output);
  if (EFI_ERROR(status)) return status;
  return MemCompare(digest.get(), expected, sizeof(EFI_SHA256_HASH)) == 0 ? EFI_SUCCESS : EFI_SECURITY_VIOLATION;
}

}  // namespace pcm
