#include "lib/pcd.h"

#include "lib/protocols.h"
#include "platform/status.h"

namespace pcm {

namespace {

DRIVER_STATE constinit EFI_PCD_PROTOCOL* Pcd = nullptr;

}  // namespace

EFI_PCD_PROTOCOL* PcdServices() {
  // A failed lookup leaves the slot empty, so that the next access tries again.
  if (Pcd == nullptr) static_cast<void>(ProtocolLocate(&Pcd));
  return Pcd;
}

UINT32 PcdRead32(const EFI_GUID& token_space, UINTN token) {
  EFI_PCD_PROTOCOL* pcd = PcdServices();
  return pcd == nullptr ? 0 : pcd->Get32(&token_space, token);
}

UINT64 PcdRead64(const EFI_GUID& token_space, UINTN token) {
  EFI_PCD_PROTOCOL* pcd = PcdServices();
  return pcd == nullptr ? 0 : pcd->Get64(&token_space, token);
}

const void* PcdReadPointer(const EFI_GUID& token_space, UINTN token) {
  EFI_PCD_PROTOCOL* pcd = PcdServices();
  return pcd == nullptr ? nullptr : pcd->GetPtr(&token_space, token);
}

UINTN PcdReadSize(const EFI_GUID& token_space, UINTN token) {
  EFI_PCD_PROTOCOL* pcd = PcdServices();
  return pcd == nullptr ? 0 : pcd->GetSize(&token_space, token);
}

UINTN PcdNextToken(const EFI_GUID& token_space, UINTN token) {
  EFI_PCD_PROTOCOL* pcd = PcdServices();
  if (pcd == nullptr) return 0;
  // A refusal (a token or space the database does not hold) leaves the token undefined; taking
  // it as the end keeps a caller's walk from going round forever.
  return EFI_ERROR(pcd->GetNextToken(&token_space, &token)) ? 0 : token;
}

UINT32 PcdWrite32(const EFI_GUID& token_space, UINTN token, UINT32 value) {
  EFI_PCD_PROTOCOL* pcd = PcdServices();
  // Callers record a choice and go on whether or not the database kept it.
  if (pcd != nullptr) static_cast<void>(pcd->Set32(&token_space, token, value));
  return value;
}

EFI_STATUS PcdWrite64(const EFI_GUID& token_space, UINTN token, UINT64 value) {
  EFI_PCD_PROTOCOL* pcd = PcdServices();
  return pcd == nullptr ? EFI_NOT_FOUND : pcd->Set64(&token_space, token, value);
}

}  // namespace pcm
