// The platform's signals at the end of DXE and at the start of the runtime phase, each a
// protocol installed with a null interface on a new handle:
// - ready-to-lock: the platform installs EFI_DXE_SMM_READY_TO_LOCK_PROTOCOL in the boot
//   services database; with SMM, the SMM IPL passes it on and EFI_SMM_READY_TO_LOCK_PROTOCOL is
//   installed in SMM's database once the boot services notifications have run;
// - the runtime phase, inside SMM only: the exit-boot-services or the legacy-boot protocol.
// A signal given again installs its protocols again, on other handles.
#pragma once

#include <vector>

#include "platform/guid.h"
#include "platform/status.h"

namespace sim {

class Firmware;
class Smm;

class PhaseSignals {
 public:
  enum class RuntimePhase { ExitBootServices, LegacyBoot };

  // `smm` may be null: a platform without SMM.
  PhaseSignals(Firmware& firmware, Smm* smm) : firmware_(firmware), smm_(smm) {}

  [[nodiscard]] EFI_STATUS ReadyToLock();
  // EFI_UNSUPPORTED without SMM.
  [[nodiscard]] EFI_STATUS RuntimePhaseBegins(RuntimePhase phase);

  // The boot services handles ready-to-lock was installed on, in order.
  const std::vector<EFI_HANDLE>& ReadyToLockHandles() const { return ready_to_lock_handles_; }

 private:
  [[nodiscard]] EFI_STATUS InstallInSmm(const EFI_GUID& protocol);

  Firmware& firmware_;
  Smm* smm_;
  std::vector<EFI_HANDLE> ready_to_lock_handles_;
};

}  // namespace sim
