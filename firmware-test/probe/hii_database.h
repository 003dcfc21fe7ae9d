// The platform's HII database and string protocol, put in place of the firmware's (whose
// database refuses string packages with SKIP2 blocks). It serves what a driver registering a
// string package needs: NewPackageList, and GetString, SetString and GetLanguages of the string
// protocol. It holds one package list and reads string packages of UCS-2 strings with SKIP1
// and SKIP2 blocks; a list with other string blocks is refused. Every other member is refused
// and counted.
#pragma once

#include "platform/protocols/hii_string.h"

namespace fwtest {

// Takes the firmware's HII database and string protocols off their handle and installs the
// platform's there instead.
[[nodiscard]] EFI_STATUS InstallHiiDatabase();

struct RegisteredPackageList {
  EFI_HII_HANDLE handle;  // null while no list is registered
  EFI_GUID guid;
  EFI_HANDLE owner;
};

RegisteredPackageList HiiPackageList();
const EFI_HII_STRING_PROTOCOL* HiiStrings();
// Calls of members the database does not serve.
UINTN HiiUnservedCalls();

}  // namespace fwtest
