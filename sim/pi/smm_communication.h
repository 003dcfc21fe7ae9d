// EFI_SMM_COMMUNICATION_PROTOCOL as the SMM IPL publishes it in the boot services database:
// Communicate enters SMM and hands the message after the communication header to the SMI
// handlers registered for the header GUID, which answer in place.
//
// CommSize, when given, is the whole buffer's size in, and the header with the handler's reply
// out; MessageLength becomes the reply's size. The simulator's choices where PI leaves one:
// - a CommSize too small for the header and MessageLength is EFI_INVALID_PARAMETER;
// - a message above kLargestMessage bytes is EFI_BAD_BUFFER_SIZE, with MessageLength (and
//   CommSize) set to what fits;
// - a message no handler takes (SmiManage other than EFI_SUCCESS) is EFI_NOT_FOUND;
// - the buffer may lie anywhere in host memory: there is no communication region to keep to.
// Communicate is a boot services database's protocol: SMM code that calls it leaves SMM (an SMM
// call-out, recorded as a fault); code inside SMM reaches the same handlers with SmiManage.
//
// Effects: SmmCommunication "LockBoxCommunication 48 bytes: EFI_SUCCESS" for every message
// delivered or refused.
#pragma once

#include "platform/protocols/smm_communication.h"
#include "platform/status.h"

namespace sim {

class Firmware;
class Smm;

class SmmCommunication {
 public:
  static constexpr UINTN kLargestMessage = 4096;

  SmmCommunication(Firmware& firmware, Smm& smm);
  SmmCommunication(const SmmCommunication&) = delete;
  SmmCommunication& operator=(const SmmCommunication&) = delete;

  // Installs the protocol beside the SMM base protocol, as the SMM IPL publishes both; on a new
  // handle while the base protocol is not installed.
  [[nodiscard]] EFI_STATUS Install();
  EFI_SMM_COMMUNICATION_PROTOCOL* Protocol() { return &instance_.protocol; }

 private:
  // The protocol first, so that a member finds its model from `This`.
  struct Instance {
    EFI_SMM_COMMUNICATION_PROTOCOL protocol;
    SmmCommunication* model;
  };

  static EFI_STATUS EFIAPI Communicate(const EFI_SMM_COMMUNICATION_PROTOCOL* This, VOID* CommBuffer, UINTN* CommSize);
  [[nodiscard]] EFI_STATUS Deliver(EFI_SMM_COMMUNICATE_HEADER& header, UINTN* comm_size);

  Firmware& firmware_;
  Smm& smm_;
  Instance instance_;
};

}  // namespace sim
