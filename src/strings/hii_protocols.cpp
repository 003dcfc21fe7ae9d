#include "strings/hii_protocols.h"

#include "lib/protocols.h"

namespace pcm {

DRIVER_STATE constinit EFI_HII_STRING_PROTOCOL* HiiString = nullptr;
DRIVER_STATE constinit EFI_HII_DATABASE_PROTOCOL* HiiDatabase = nullptr;

EFI_STATUS HiiProtocolsStartup(EFI_HANDLE, EFI_SYSTEM_TABLE*) {
  // A protocol that is missing leaves its pointer null, which every user of it checks.
  if (EFI_ERROR(ProtocolLocate(&HiiString))) HiiString = nullptr;
  if (EFI_ERROR(ProtocolLocate(&HiiDatabase))) HiiDatabase = nullptr;
  return EFI_SUCCESS;
}

}  // namespace pcm
