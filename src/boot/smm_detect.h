// Whether the driver runs inside SMM, as the SMM base protocol tells at the first question; with
// no such protocol, or none that answers, it runs outside. Every later question gets that answer.
#pragma once

#include "platform/protocols/smm_base2.h"

namespace pcm {

// The SMM base protocol when the driver runs inside SMM, otherwise null.
EFI_SMM_BASE2_PROTOCOL* SmmBaseWhenInSmm();

}  // namespace pcm
