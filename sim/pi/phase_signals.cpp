#include "sim/pi/phase_signals.h"

#include "platform/tables/boot_services.h"
#include "shared_values.h"
#include "sim/boot/event_system.h"
#include "sim/boot/protocol_interfaces.h"
#include "sim/core/firmware.h"
#include "sim/core/set_up_error.h"
#include "sim/pi/smm.h"

namespace sim {

PhaseSignals::PhaseSignals(Firmware& firmware, Smm* smm)
    : firmware_(firmware),
      smm_(smm),
      waits_{{this, &shared_values::EFI_EVENT_GROUP_EXIT_BOOT_SERVICES, &shared_values::SmmRuntimePhaseNotifyGuid,
              nullptr},
             {this, &EFI_EVENT_LEGACY_BOOT_GUID, &shared_values::SmmRuntimePhaseNotifyGuid2, nullptr}} {
  if (smm_ == nullptr) return;
  for (RuntimePhaseWait& wait : waits_)
    RequireSetUp(firmware_.BootServices()->CreateEventEx(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, OnRuntimePhase, &wait,
                                                         wait.group, &wait.event),
                 "the SMM IPL cannot wait for boot services to end");
}

// Closed in the event system itself, so that no notification finds its context gone: the
// platform may go after boot services, and CloseEvent with them, have ended.
PhaseSignals::~PhaseSignals() {
  for (RuntimePhaseWait& wait : waits_)
    if (wait.event != nullptr) static_cast<void>(firmware_.Events().Close(wait.event));
}

EFI_STATUS PhaseSignals::ReadyToLock() {
  EFI_HANDLE handle = nullptr;
  EFI_STATUS status =
      InstallInterface(firmware_, &handle, &shared_values::EFI_DXE_SMM_READY_TO_LOCK_PROTOCOL_GUID, nullptr);
  if (EFI_ERROR(status)) return status;
  ready_to_lock_handles_.push_back(handle);
  if (smm_ == nullptr) return status;
  return InstallInSmm(shared_values::EFI_SMM_READY_TO_LOCK_PROTOCOL_GUID);
}

// The SMM IPL has nobody to tell of a refusal from SMM's database.
void EFIAPI PhaseSignals::OnRuntimePhase(EFI_EVENT, void* context) {
  auto& wait = *static_cast<RuntimePhaseWait*>(context);
  static_cast<void>(wait.signals->InstallInSmm(*wait.smm_protocol));
}

EFI_STATUS PhaseSignals::InstallInSmm(const EFI_GUID& protocol) {
  EFI_HANDLE handle = nullptr;
  return smm_->Table()->SmmInstallProtocolInterface(&handle, &protocol, EFI_NATIVE_INTERFACE, nullptr);
}

}  // namespace sim
