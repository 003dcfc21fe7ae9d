#include "sim/pi/lock_box_service.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "shared_values.h"
#include "sim/core/firmware.h"
#include "sim/pi/smm.h"
#include "sim/text/guid_text.h"
#include "sim/text/hex_text.h"
#include "sim/text/status_text.h"

namespace sim {

namespace {

// The SMI handler is called with its dispatch handle only.
std::map<EFI_HANDLE, LockBoxService*>& ServicesByHandle() {
  // A function-local static exists by its first use, whatever the order in which other static
  // objects are set up.
  static std::map<EFI_HANDLE, LockBoxService*> services;
  return services;
}

// A template so that one search serves const and mutable vectors; the pointer returned is const
// when the vector is. It holds only until the next save, which may move the boxes.
template <class LockBoxes>
auto FindIn(LockBoxes& boxes, const EFI_GUID& guid) -> decltype(&boxes.front()) {
  auto it =
      std::find_if(boxes.begin(), boxes.end(), [&](const LockBoxService::LockBox& box) { return box.guid == guid; });
  return it == boxes.end() ? nullptr : &*it;
}

// Copies the request out of the message, lets `operation` answer in the copy and copies it
// back: the caller's buffer is read and written once, whatever its alignment.
template <class Request, class Operation>
EFI_STATUS Apply(uint8_t* message, UINTN size, const SMM_LOCK_BOX_PARAMETER_HEADER& header, Operation operation) {
  // Both the size received and the length the header claims must cover the request. A short one is
  // refused before any of its fields is read.
  if (size < sizeof(Request) || header.DataLength < sizeof(Request)) return EFI_INVALID_PARAMETER;
  Request request;
  std::memcpy(&request, message, sizeof request);
  EFI_STATUS status = operation(request);
  // Copied back on failure too: this is how a restore into too small a buffer tells the caller the
  // size it needs.
  std::memcpy(message, &request, sizeof request);
  return status;
}

}  // namespace

LockBoxService::LockBoxService(Firmware& firmware, Smm& smm) : firmware_(firmware), smm_(smm) {}

LockBoxService::~LockBoxService() {
  if (dispatch_handle_ == nullptr) return;
  // Once the entry is gone, a call with this handle finds no service instead of a pointer to a
  // destroyed one.
  ServicesByHandle().erase(dispatch_handle_);
  // The SMM model goes away with the board; nothing calls the handler after this.
  static_cast<void>(smm_.Table()->SmiHandlerUnRegister(dispatch_handle_));
}

EFI_STATUS LockBoxService::Register() {
  EFI_STATUS status = smm_.Table()->SmiHandlerRegister(Handler, &shared_values::LockBoxCommGuid, &dispatch_handle_);
  if (!EFI_ERROR(status)) ServicesByHandle()[dispatch_handle_] = this;
  return status;
}

const LockBoxService::LockBox* LockBoxService::Find(const EFI_GUID& guid) const { return FindIn(lock_boxes_, guid); }

EFI_STATUS EFIAPI LockBoxService::Handler(EFI_HANDLE DispatchHandle, const VOID*, VOID* CommBuffer,
                                          UINTN* CommBufferSize) {
  // Without a message there is nothing to serve: the interrupt is left to other handlers.
  auto it = ServicesByHandle().find(DispatchHandle);
  if (it == ServicesByHandle().end() || CommBuffer == nullptr || CommBufferSize == nullptr)
    return EFI_WARN_INTERRUPT_SOURCE_PENDING;
  it->second->Serve(static_cast<uint8_t*>(CommBuffer), *CommBufferSize);
  return EFI_SUCCESS;
}

void LockBoxService::Serve(uint8_t* message, UINTN size) {
  SMM_LOCK_BOX_PARAMETER_HEADER header;
  if (!answering_ || size < sizeof header) return;
  std::memcpy(&header, message, sizeof header);
  std::string text = "command " + std::to_string(header.Command);
  EFI_STATUS status = EFI_UNSUPPORTED;
  switch (header.Command) {
    case shared_values::LockBoxCommandSave:
      status = Apply<SMM_LOCK_BOX_PARAMETER_TRANSFER>(
          message, size, header, [&](SMM_LOCK_BOX_PARAMETER_TRANSFER& request) { return Save(request, text); });
      break;
    case shared_values::LockBoxCommandRestore:
      status = Apply<SMM_LOCK_BOX_PARAMETER_TRANSFER>(
          message, size, header, [&](SMM_LOCK_BOX_PARAMETER_TRANSFER& request) { return Restore(request, text); });
      break;
    case shared_values::LockBoxCommandSetAttributes:
      status = Apply<SMM_LOCK_BOX_PARAMETER_SET_ATTRIBUTES>(
          message, size, header,
          [&](SMM_LOCK_BOX_PARAMETER_SET_ATTRIBUTES& request) { return SetAttributes(request, text); });
      break;
  }
  header.ReturnStatus = status;
  std::memcpy(message + offsetof(SMM_LOCK_BOX_PARAMETER_HEADER, ReturnStatus), &header.ReturnStatus,
              sizeof header.ReturnStatus);
  firmware_.Effects().Record(EffectKind::LockBox, text + ": " + StatusName(status));
}

EFI_STATUS LockBoxService::Save(const SMM_LOCK_BOX_PARAMETER_TRANSFER& request, std::string& text) {
  // Set before the checks, so that a refused request is recorded with its details as well.
  text = "save " + GuidName(request.Guid) + " " + std::to_string(request.Length) + " bytes";
  if (request.Buffer == 0 || request.Length == 0) return EFI_INVALID_PARAMETER;
  if (Find(request.Guid) != nullptr) return EFI_ALREADY_STARTED;
  const auto* from = reinterpret_cast<const uint8_t*>(request.Buffer);
  // The bytes are copied, so later changes at the source do not reach the box. Attributes start at
  // 0, which refuses restoring in place until SetAttributes allows it.
  lock_boxes_.push_back({request.Guid, std::vector<uint8_t>(from, from + request.Length), request.Buffer, 0});
  return EFI_SUCCESS;
}

EFI_STATUS LockBoxService::Restore(SMM_LOCK_BOX_PARAMETER_TRANSFER& request, std::string& text) {
  const bool in_place = request.Buffer == 0;
  text = "restore " + GuidName(request.Guid) +
         (in_place ? " in place" : " to a buffer of " + std::to_string(request.Length) + " bytes");
  const LockBox* box = Find(request.Guid);
  if (box == nullptr) return EFI_NOT_FOUND;
  if (in_place && (box->attributes & shared_values::LockBoxAttributeRestoreInPlace) == 0) return EFI_WRITE_PROTECTED;
  const UINT64 buffer_size = request.Length;
  request.Length = box->contents.size();
  if (!in_place && buffer_size < box->contents.size()) return EFI_BUFFER_TOO_SMALL;
  std::memcpy(reinterpret_cast<void*>(in_place ? box->saved_from : request.Buffer), box->contents.data(),
              box->contents.size());
  return EFI_SUCCESS;
}

EFI_STATUS LockBoxService::SetAttributes(const SMM_LOCK_BOX_PARAMETER_SET_ATTRIBUTES& request, std::string& text) {
  text = "attributes " + GuidName(request.Guid) + " " + HexNumber(request.Attributes);
  LockBox* box = FindIn(lock_boxes_, request.Guid);
  if (box == nullptr) return EFI_NOT_FOUND;
  if ((request.Attributes & ~shared_values::LockBoxAttributeRestoreInPlace) != 0) return EFI_INVALID_PARAMETER;
  box->attributes = request.Attributes;
  return EFI_SUCCESS;
}

}  // namespace sim
