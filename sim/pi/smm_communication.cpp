#include "sim/pi/smm_communication.h"

#include <string>

#include "shared_values.h"
#include "sim/boot/protocol_interfaces.h"
#include "sim/core/firmware.h"
#include "sim/core/service_entry.h"
#include "sim/pi/smm.h"
#include "sim/text/guid_text.h"
#include "sim/text/status_text.h"

namespace sim {

SmmCommunication::SmmCommunication(Firmware& firmware, Smm& smm)
    : firmware_(firmware), smm_(smm), instance_{{Communicate}, this} {}

EFI_STATUS SmmCommunication::Install() {
  EFI_HANDLE handle = smm_.BaseHandle();
  return InstallInterface(firmware_, &handle, &shared_values::EFI_SMM_COMMUNICATION_PROTOCOL_GUID, &instance_.protocol);
}

EFI_STATUS EFIAPI SmmCommunication::Communicate(const EFI_SMM_COMMUNICATION_PROTOCOL* This, VOID* CommBuffer,
                                                UINTN* CommSize) {
  // Usable at runtime too, as the SMM variable services use it then.
  EnterService("EFI_SMM_COMMUNICATION_PROTOCOL.Communicate", TPL_HIGH_LEVEL, ServiceClass::Runtime);
  if (This == nullptr || CommBuffer == nullptr) return EFI_INVALID_PARAMETER;
  SmmCommunication& model = *reinterpret_cast<const Instance*>(This)->model;
  auto& header = *static_cast<EFI_SMM_COMMUNICATE_HEADER*>(CommBuffer);
  const std::string message = GuidName(header.HeaderGuid) + " " + std::to_string(header.MessageLength) + " bytes";
  EFI_STATUS status = model.Deliver(header, CommSize);
  model.firmware_.Effects().Record(EffectKind::SmmCommunication, message + ": " + StatusName(status));
  return status;
}

EFI_STATUS SmmCommunication::Deliver(EFI_SMM_COMMUNICATE_HEADER& header, UINTN* comm_size) {
  constexpr UINTN kHeaderSize = sizeof header;
  if (comm_size != nullptr && (*comm_size < kHeaderSize || *comm_size - kHeaderSize < header.MessageLength))
    return EFI_INVALID_PARAMETER;
  EFI_STATUS status = EFI_BAD_BUFFER_SIZE;
  UINTN reply = kLargestMessage;
  if (header.MessageLength <= kLargestMessage) {
    reply = header.MessageLength;
    // Only EFI_SUCCESS says a handler took the message; a warning leaves it untaken.
    if (smm_.Table()->SmiManage(&header.HeaderGuid, nullptr, &header + 1, &reply) != EFI_SUCCESS) return EFI_NOT_FOUND;
    status = EFI_SUCCESS;
  }
  header.MessageLength = reply;
  if (comm_size != nullptr) *comm_size = kHeaderSize + reply;
  return status;
}

}  // namespace sim
