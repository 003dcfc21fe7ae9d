#include "hash_service.h"

#include "firmware.h"
#include "lib/mem.h"
#include "platform/protocols/hash.h"
#include "platform/status.h"
#include "platform_values.h"
#include "sha256.h"

namespace fwtest {

namespace {

constexpr UINTN kDigestBytes = sizeof(Sha256Digest::bytes);

constexpr UINTN kLogCapacity = 32;
constinit HashedRange hashed[kLogCapacity] = {};
constinit UINTN hashed_count = 0;
constinit UINTN hashed_lost = 0;

EFI_STATUS EFIAPI GetHashSize(const EFI_HASH_PROTOCOL* This, const EFI_GUID* HashAlgorithm, UINTN* HashSize);
EFI_STATUS EFIAPI Hash(const EFI_HASH_PROTOCOL* This, const EFI_GUID* HashAlgorithm, BOOLEAN Extend,
                       const UINT8* Message, UINT64 MessageSize, EFI_HASH_OUTPUT* Output);

constinit EFI_HASH_PROTOCOL protocol = {GetHashSize, Hash};

bool IsSha256(const EFI_GUID* algorithm) { return algorithm != nullptr && *algorithm == platform::kSha256Algorithm; }

EFI_STATUS EFIAPI GetHashSize(const EFI_HASH_PROTOCOL* This, const EFI_GUID* HashAlgorithm, UINTN* HashSize) {
  if (This != &protocol || HashAlgorithm == nullptr || HashSize == nullptr) return EFI_INVALID_PARAMETER;
  if (!IsSha256(HashAlgorithm)) return EFI_UNSUPPORTED;
  *HashSize = kDigestBytes;
  return EFI_SUCCESS;
}

// A digest is always begun anew: the platform offers no extending.
EFI_STATUS EFIAPI Hash(const EFI_HASH_PROTOCOL* This, const EFI_GUID* HashAlgorithm, BOOLEAN Extend,
                       const UINT8* Message, UINT64 MessageSize, EFI_HASH_OUTPUT* Output) {
  if (This != &protocol || HashAlgorithm == nullptr || Output == nullptr || Output->Sha256Hash == nullptr ||
      (Message == nullptr && MessageSize != 0))
    return EFI_INVALID_PARAMETER;
  if (!IsSha256(HashAlgorithm) || Extend) return EFI_UNSUPPORTED;
  if (hashed_count < kLogCapacity) {
    hashed[hashed_count++] = {reinterpret_cast<UINT64>(Message), MessageSize};
  } else {
    ++hashed_lost;
  }
  const Sha256Digest digest = Sha256(Message, MessageSize);
  pcm::MemCopy(*Output->Sha256Hash, digest.bytes, kDigestBytes);
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS InstallHashService() {
  EFI_HANDLE handle = nullptr;
  return firmware.boot->InstallProtocolInterface(&handle, &platform::kHashProtocol, EFI_NATIVE_INTERFACE, &protocol);
}

UINTN HashedRangeCount() { return hashed_count; }
const HashedRange& HashedRangeAt(UINTN index) { return hashed[index]; }
UINTN HashedRangesLost() { return hashed_lost; }

}  // namespace fwtest
