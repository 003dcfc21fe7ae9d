/*
 * Serves SHA-256 over the caller's own memory through two static protocol members. Both go through
 * Enter, which finds the model owning the protocol and announces the call under the service class
 * that fits where the model was installed. Hash then checks arguments, logs the message, applies a
 * failure set by FailHashing, checks the memory, charges the time and computes the digest, in that
 * order.
 */
#include "sim/modules/hash_service.h"

#include <openssl/evp.h>

#include <algorithm>

#include "shared_values.h"
#include "sim/boot/protocol_interfaces.h"
#include "sim/core/firmware.h"
#include "sim/core/service_entry.h"
#include "sim/hardware/placed_memory.h"
#include "sim/pi/smm.h"
#include "sim/text/hex_text.h"

namespace sim {

// The members find their model by `This`.
struct HashMembers {
  // The model is looked up first because its in_smm_ flag picks the service class. The call is
  // announced even when no model matches, as a boot service then, and the caller gets null to turn
  // into an error.
  static HashService* Enter(const char* member, const EFI_HASH_PROTOCOL* This) {
    HashService* service = LiveModel<HashService>::Find([&](HashService* s) { return s->Protocol() == This; });
    EnterService(member, TPL_NOTIFY, service != nullptr && service->in_smm_ ? ServiceClass::Smram : ServiceClass::Boot);
    return service;
  }

  static EFI_STATUS EFIAPI GetHashSize(const EFI_HASH_PROTOCOL* This, const EFI_GUID* HashAlgorithm, UINTN* HashSize) {
    if (Enter("EFI_HASH_PROTOCOL.GetHashSize", This) == nullptr || HashAlgorithm == nullptr || HashSize == nullptr)
      return EFI_INVALID_PARAMETER;
    if (*HashAlgorithm != shared_values::EFI_HASH_ALGORITHM_SHA256_GUID) return EFI_UNSUPPORTED;
    *HashSize = sizeof(EFI_SHA256_HASH);
    return EFI_SUCCESS;
  }

  static EFI_STATUS EFIAPI Hash(const EFI_HASH_PROTOCOL* This, const EFI_GUID* HashAlgorithm, BOOLEAN Extend,
                                const UINT8* Message, UINT64 MessageSize, EFI_HASH_OUTPUT* Hash) {
    HashService* service = Enter("EFI_HASH_PROTOCOL.Hash", This);
    // UEFI gives no digest of an empty message: a size of 0 is refused like a missing message.
    if (service == nullptr || HashAlgorithm == nullptr || Hash == nullptr || Hash->Sha256Hash == nullptr ||
        Message == nullptr || MessageSize == 0)
      return EFI_INVALID_PARAMETER;
    if (*HashAlgorithm != shared_values::EFI_HASH_ALGORITHM_SHA256_GUID || Extend) return EFI_UNSUPPORTED;
    const uint64_t address = reinterpret_cast<uint64_t>(Message);
    // Logged ahead of the failure checks, so a call that fails below still leaves its entry.
    service->log_.push_back({address, MessageSize});
    // A set failure returns before the memory check, so it records no fault and costs no time.
    if (EFI_ERROR(service->failure_)) return service->failure_;
    if (!IsPlacedMemory(address, MessageSize)) {
      Firmware::Current().RecordFault("EFI_HASH_PROTOCOL.Hash of " + HexNumber(MessageSize, 1) + " bytes at " +
                                      HexNumber(address, 1) + ", which the board places no memory under");
      return EFI_DEVICE_ERROR;
    }
    unsigned int length = 0;
    HardwareBus& bus = Firmware::Current().Hardware();
    // The simulated clock moves on by a cost that depends on the message size, and only for
    // messages that passed the checks above.
    bus.AdvanceNanoseconds(HashNs(bus.Costs(), MessageSize));
    if (EVP_Digest(Message, MessageSize, *Hash->Sha256Hash, &length, EVP_sha256(), nullptr) != 1)
      return EFI_DEVICE_ERROR;
    return EFI_SUCCESS;
  }
};

HashService::HashService() : protocol_{HashMembers::GetHashSize, HashMembers::Hash} {}

EFI_STATUS HashService::Install(Firmware& firmware) {
  return InstallInterface(firmware, &handle_, &shared_values::EFI_HASH_PROTOCOL_GUID, &protocol_);
}

EFI_STATUS HashService::InstallInSmm(Smm& smm) {
  // Set before the interface is published, so that Enter classes the very first call as an SMRAM
  // service.
  in_smm_ = true;
  return smm.Table()->SmmInstallProtocolInterface(&handle_, &shared_values::EFI_HASH_PROTOCOL_GUID,
                                                  EFI_NATIVE_INTERFACE, &protocol_);
}

}  // namespace sim
