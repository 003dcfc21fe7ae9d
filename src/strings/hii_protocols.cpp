#include "strings/hii_protocols.h"

#include "lib/protocols.h"

namespace pcm {

DRIVER_STATE constinit EFI_HII_STRING_PROTOCOL* HiiString = nullptr;
DRIVER_STATE constinit EFI_HII_DATABASE_PROTOCOL* HiiDatabase = nullptr;

EFI_STATUS HiiProtocolsStartup(EFI_HANDLE, EFI_SYSTEM_TABLE*) {
  // A protocol the firmware lacks is located as null, which every user of it checks.
  static_cast<void>(ProtocolLocate(&HiiString));
  static_cast<void>(ProtocolLocate(&HiiDatabase));
  return EFI_SUCCESS;
}

}  // namespace pcm
