// Whether the driver runs inside SMM, as the SMM base protocol tells; with no such protocol it
// runs outside.
#pragma once

#include "platform/protocols/smm_base2.h"

namespace pcm {

// The SMM base protocol when the driver runs inside SMM, otherwise null.
EFI_SMM_BASE2_PROTOCOL* SmmBaseWhenInSmm();

}  // namespace pcm
