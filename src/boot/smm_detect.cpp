#include "boot/smm_detect.h"

#include "lib/driver_state.h"
#include "lib/protocols.h"
#include "platform/status.h"

namespace pcm {

namespace {

// The first answer holds for the whole run: a driver that took itself for inside SMM in one
// step and outside in the next would keep boot-services state beside its SMRAM state.
DRIVER_STATE constinit bool SmmAsked = false;
DRIVER_STATE constinit EFI_SMM_BASE2_PROTOCOL* SmmBaseInSmm = nullptr;

}  // namespace

EFI_SMM_BASE2_PROTOCOL* SmmBaseWhenInSmm() {
  if (!SmmAsked) {
    SmmAsked = true;
    EFI_SMM_BASE2_PROTOCOL* smm_base = nullptr;
    BOOLEAN in_smm = FALSE;
    // A protocol that cannot answer leaves the preset: outside SMM.
    if (!EFI_ERROR(ProtocolLocate(&smm_base))) static_cast<void>(smm_base->InSmm(smm_base, &in_smm));
    if (in_smm) SmmBaseInSmm = smm_base;
  }
  return SmmBaseInSmm;
}

}  // namespace pcm
