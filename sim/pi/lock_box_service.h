// The platform's SMM lock box service: an SMI handler for the lock box communication GUID that
// keeps copies of memory in SMRAM for the S3 resume path, under GUIDs of their owners' choosing.
//
// Each request is a parameter header (command, data length, return status) and the command's
// fields; the service writes its status into the header and, for a restore, the content's size
// into the length field. Its rules:
// - save: a zero buffer or length is EFI_INVALID_PARAMETER; a GUID saved already is
//   EFI_ALREADY_STARTED (its content is kept as it was).
// - restore: an unknown GUID is EFI_NOT_FOUND. Buffer 0 restores to the address the content
//   was saved from, which only a lock box with the restore-in-place attribute allows
//   (EFI_WRITE_PROTECTED otherwise). A buffer smaller than the content is EFI_BUFFER_TOO_SMALL.
//   The length field then holds the content's size.
// - set attributes: an unknown GUID is EFI_NOT_FOUND; any bit but restore-in-place is
//   EFI_INVALID_PARAMETER.
// - another command is EFI_UNSUPPORTED; a request shorter than its command's fields (message or
//   data length) is EFI_INVALID_PARAMETER; one too short to hold an answer is left as it is.
// A service that is not answering takes every request and leaves it untouched. Reached without a
// message, the handler answers EFI_WARN_INTERRUPT_SOURCE_PENDING: not its interrupt to quiesce.
//
// Effects: LockBox "save BootScriptTableLockBox 8192 bytes: EFI_SUCCESS", "restore ... in
// place: ...", "restore ... to a buffer of 16 bytes: ...", "attributes ... 0x1: ...".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/smm_lock_box.h"
#include "platform/status.h"

namespace sim {

class Firmware;
class Smm;

class LockBoxService {
 public:
  struct LockBox {
    EFI_GUID guid;
    std::vector<uint8_t> contents;
    EFI_PHYSICAL_ADDRESS saved_from;
    UINT64 attributes;
  };

  LockBoxService(Firmware& firmware, Smm& smm);
  ~LockBoxService();
  LockBoxService(const LockBoxService&) = delete;
  LockBoxService& operator=(const LockBoxService&) = delete;

  // Registers the service's SMI handler.
  [[nodiscard]] EFI_STATUS Register();
  void SetAnswering(bool answering) { answering_ = answering; }

  // In the order they were first saved.
  const std::vector<LockBox>& LockBoxes() const { return lock_boxes_; }
  const LockBox* Find(const EFI_GUID& guid) const;

 private:
  static EFI_STATUS EFIAPI Handler(EFI_HANDLE DispatchHandle, const VOID* Context, VOID* CommBuffer,
                                   UINTN* CommBufferSize);
  void Serve(uint8_t* message, UINTN size);
  EFI_STATUS Save(const SMM_LOCK_BOX_PARAMETER_TRANSFER& request, std::string& text);
  EFI_STATUS Restore(SMM_LOCK_BOX_PARAMETER_TRANSFER& request, std::string& text);
  EFI_STATUS SetAttributes(const SMM_LOCK_BOX_PARAMETER_SET_ATTRIBUTES& request, std::string& text);

  Firmware& firmware_;
  Smm& smm_;
  EFI_HANDLE dispatch_handle_ = nullptr;
  bool answering_ = true;
  std::vector<LockBox> lock_boxes_;
};

}  // namespace sim
