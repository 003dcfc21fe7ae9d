#include "sim/pi/phase_signals.h"

#include "shared_values.h"
#include "sim/boot/protocol_interfaces.h"
#include "sim/pi/smm.h"

namespace sim {

EFI_STATUS PhaseSignals::ReadyToLock() {
  EFI_HANDLE handle = nullptr;
  EFI_STATUS status =
      InstallInterface(firmware_, &handle, &shared_values::EFI_DXE_SMM_READY_TO_LOCK_PROTOCOL_GUID, nullptr);
  if (EFI_ERROR(status)) return status;
  ready_to_lock_handles_.push_back(handle);
  if (smm_ == nullptr) return status;
  return InstallInSmm(shared_values::EFI_SMM_READY_TO_LOCK_PROTOCOL_GUID);
}

EFI_STATUS PhaseSignals::RuntimePhaseBegins(RuntimePhase phase) {
  if (smm_ == nullptr) return EFI_UNSUPPORTED;
  return InstallInSmm(phase == RuntimePhase::ExitBootServices ? shared_values::SmmRuntimePhaseNotifyGuid
                                                              : shared_values::SmmRuntimePhaseNotifyGuid2);
}

EFI_STATUS PhaseSignals::InstallInSmm(const EFI_GUID& protocol) {
  EFI_HANDLE handle = nullptr;
  return smm_->Table()->SmmInstallProtocolInterface(&handle, &protocol, EFI_NATIVE_INTERFACE, nullptr);
}

}  // namespace sim
