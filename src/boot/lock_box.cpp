#include "boot/lock_box.h"

#include "boot/exit_boot_services.h"
#include "boot/smm_detect.h"
#include "lib/guid_ops.h"
#include "lib/protocols.h"
#include "platform/smm_lock_box.h"

namespace pcm {

namespace {

// What the status field holds until the service answers.
constexpr UINT64 kUnanswered = ~UINT64{0};

// A set-attributes request is a transfer request that ends before the length field.
static_assert(offsetof(SMM_LOCK_BOX_PARAMETER_SET_ATTRIBUTES, Attributes) ==
              offsetof(SMM_LOCK_BOX_PARAMETER_TRANSFER, Buffer));

struct LockBoxRequest {
  EFI_SMM_COMMUNICATE_HEADER Header;
  SMM_LOCK_BOX_PARAMETER_TRANSFER Parameters;
};

// Sends one request of `parameters_size` bytes from a local buffer, which the service answers
// into before the call returns. `length` is what the service wrote into the length field.
[[nodiscard]] EFI_STATUS Send(UINT32 command, UINT32 parameters_size, const EFI_GUID& guid, UINT64 buffer,
                              UINT64* length) {
  LockBoxRequest request{};
  GuidCopy(&request.Header.HeaderGuid, SMM_LOCK_BOX_COMMUNICATION_GUID);
  request.Header.MessageLength = parameters_size;
  request.Parameters.Header.Command = command;
  request.Parameters.Header.DataLength = parameters_size;
  request.Parameters.Header.ReturnStatus = kUnanswered;
  GuidCopy(&request.Parameters.Guid, guid);
  request.Parameters.Buffer = buffer;
  request.Parameters.Length = *length;
  UINTN size = parameters_size;
  // Whether the message was delivered shows in the status field: only the service writes it.
  if (SmmServices != nullptr) {
    // Inside SMM the service's handler is called where it is, with the data after the header:
    // the communication protocol is boot services code, which SMM code may not call.
    static_cast<void>(SmmServices->SmiManage(&SMM_LOCK_BOX_COMMUNICATION_GUID, nullptr, &request.Parameters, &size));
  } else if (SmmBaseWhenInSmm() != nullptr) {
    // Inside SMM without its system table the service cannot be reached at all.
    return EFI_NOT_STARTED;
  } else {
    EFI_SMM_COMMUNICATION_PROTOCOL* communication = nullptr;
    if (EFI_ERROR(ProtocolLocate(&communication))) return EFI_NOT_STARTED;
    size += offsetof(LockBoxRequest, Parameters);
    static_cast<void>(communication->Communicate(communication, &request, &size));
  }
  *length = request.Parameters.Length;
  return request.Parameters.Header.ReturnStatus;
}

}  // namespace

EFI_STATUS LockBoxSave(const EFI_GUID* guid, const void* buffer, UINTN length) {
  if (guid == nullptr || buffer == nullptr || length == 0) return EFI_INVALID_PARAMETER;
  return Send(SMM_LOCK_BOX_COMMAND_SAVE, sizeof(SMM_LOCK_BOX_PARAMETER_TRANSFER), *guid,
              reinterpret_cast<UINTN>(buffer), &length);
}

EFI_STATUS LockBoxRestore(const EFI_GUID* guid, void* buffer, UINTN* length) {
  if (guid == nullptr || (buffer == nullptr) != (length == nullptr)) return EFI_INVALID_PARAMETER;
  UINT64 transferred = length == nullptr ? 0 : *length;
  EFI_STATUS status = Send(SMM_LOCK_BOX_COMMAND_RESTORE, sizeof(SMM_LOCK_BOX_PARAMETER_TRANSFER), *guid,
                           reinterpret_cast<UINTN>(buffer), &transferred);
  if (length != nullptr) *length = transferred;
  return status;
}

EFI_STATUS LockBoxSetAttributes(const EFI_GUID* guid, UINT64 attributes) {
  if (guid == nullptr || (attributes & ~LOCK_BOX_ATTRIBUTE_RESTORE_IN_PLACE) != 0) return EFI_INVALID_PARAMETER;
  UINT64 no_length = 0;
  return Send(SMM_LOCK_BOX_COMMAND_SET_ATTRIBUTES, sizeof(SMM_LOCK_BOX_PARAMETER_SET_ATTRIBUTES), *guid, attributes,
              &no_length);
}

}  // namespace pcm
