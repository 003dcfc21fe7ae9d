// EFI_HASH_PROTOCOL as a crypto module provides it, with SHA-256 from OpenSSL's libcrypto. The
// model hashes the caller's message where it lies in memory, as firmware does, and keeps a log
// of what it hashed.
//
// Memory the board does not place (placed_memory.h) is not read: the call is a fault and fails
// with EFI_DEVICE_ERROR, as a read that no memory answers would.
//
// As UEFI has it, a NULL algorithm, message or output, or a message of no bytes, is
// EFI_INVALID_PARAMETER and writes no digest. The model's choices where UEFI leaves one:
// SHA-256 is the only algorithm (any other is EFI_UNSUPPORTED), and extending an earlier digest
// is EFI_UNSUPPORTED, since a digest alone does not carry the state to continue from. Installed in SMRAM's database it
// may be called at any time; installed in the boot services' it may not be called once they have ended.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/protocols/hash.h"
#include "platform/status.h"
#include "sim/core/live_model.h"

namespace sim {

class Firmware;
class Smm;

class HashService {
 public:
  struct Hashed {
    uint64_t address;
    uint64_t size;
  };

  HashService();
  HashService(const HashService&) = delete;
  HashService& operator=(const HashService&) = delete;

  // On a new handle of the boot services' database, or of SMRAM's.
  [[nodiscard]] EFI_STATUS Install(Firmware& firmware);
  [[nodiscard]] EFI_STATUS InstallInSmm(Smm& smm);
  EFI_HASH_PROTOCOL* Protocol() { return &protocol_; }
  EFI_HANDLE Handle() const { return handle_; }  // in the database it went to; null until installed

  // Every message hashed, in order.
  const std::vector<Hashed>& Log() const { return log_; }
  // Hash fails with this status until it is called again with EFI_SUCCESS.
  void FailHashing(EFI_STATUS status) { failure_ = status; }

 private:
  friend struct HashMembers;

  EFI_HASH_PROTOCOL protocol_;
  EFI_HANDLE handle_ = nullptr;
  bool in_smm_ = false;
  std::vector<Hashed> log_;
  EFI_STATUS failure_ = EFI_SUCCESS;
  LiveModel<HashService> live_{this};
};

}  // namespace sim
