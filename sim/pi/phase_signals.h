// The platform's signals at the end of DXE and as boot services end, each a protocol installed
// with a null interface on a new handle:
// - ready-to-lock: the platform installs EFI_DXE_SMM_READY_TO_LOCK_PROTOCOL in the boot
//   services database; with SMM, the SMM IPL passes it on and EFI_SMM_READY_TO_LOCK_PROTOCOL is
//   installed in SMM's database once the boot services notifications have run;
// - the runtime phase, inside SMM only: the SMM IPL waits in the exit-boot-services and the
//   legacy-boot event groups (at TPL_CALLBACK) and installs the SMM exit-boot-services or
//   legacy-boot protocol in SMM's database when its group is signalled (Firmware's
//   ExitBootServices and LegacyBoot), while boot services are still there.
// A ready-to-lock signal given again installs its protocols again, on other handles.
#pragma once

#include <vector>

#include "platform/guid.h"
#include "platform/status.h"

namespace sim {

class Firmware;
class Smm;

class PhaseSignals {
 public:
  // `smm` may be null: a platform without SMM, which waits for no group.
  PhaseSignals(Firmware& firmware, Smm* smm);
  ~PhaseSignals();
  PhaseSignals(const PhaseSignals&) = delete;
  PhaseSignals& operator=(const PhaseSignals&) = delete;

  [[nodiscard]] EFI_STATUS ReadyToLock();

  // The boot services handles ready-to-lock was installed on, in order.
  const std::vector<EFI_HANDLE>& ReadyToLockHandles() const { return ready_to_lock_handles_; }

 private:
  // What the SMM IPL installs in SMM when one of its groups is signalled.
  struct RuntimePhaseWait {
    PhaseSignals* signals;
    const EFI_GUID* group;
    const EFI_GUID* smm_protocol;
    EFI_EVENT event;
  };

  static void EFIAPI OnRuntimePhase(EFI_EVENT event, void* context);
  [[nodiscard]] EFI_STATUS InstallInSmm(const EFI_GUID& protocol);

  Firmware& firmware_;
  Smm* smm_;
  std::vector<EFI_HANDLE> ready_to_lock_handles_;
  RuntimePhaseWait waits_[2];
};

}  // namespace sim
