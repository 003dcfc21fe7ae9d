#include "boot/smm_detect.h"

#include "lib/protocols.h"
#include "platform/status.h"

namespace pcm {

EFI_SMM_BASE2_PROTOCOL* SmmBaseWhenInSmm() {
  EFI_SMM_BASE2_PROTOCOL* smm_base = nullptr;
  if (EFI_ERROR(ProtocolLocate(&smm_base))) return nullptr;
  BOOLEAN in_smm = FALSE;
  // A protocol that cannot answer leaves the preset: outside SMM.
  static_cast<void>(smm_base->InSmm(smm_base, &in_smm));
  return in_smm ? smm_base : nullptr;
}

}  // namespace pcm
