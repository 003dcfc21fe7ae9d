#include "strings/string_package_startup.h"

#include "lib/pool.h"
#include "platform/status.h"
#include "strings/boot_string_package.h"
#include "strings/string_registration.h"

namespace pcm {

DRIVER_STATE constinit EFI_HII_HANDLE StringPackageHandle = nullptr;

namespace {

// The package array is expanded only for the call: the database keeps its own copy.
EFI_HII_HANDLE BootStringsRegister(EFI_HANDLE image_handle) {
  PoolPtr<UINT8> package(static_cast<UINT8*>(PoolAlloc(kBootStringPackageSize)));
  if (!package) return nullptr;
  BootStringPackageExpand(package.get());
  const UINT8* const package_arrays[] = {package.get(), nullptr};
  return StringPackagesRegister(StringPackageListGuid, image_handle, package_arrays);
}

}  // namespace

EFI_STATUS StringPackageStartup(EFI_HANDLE image_handle, EFI_SYSTEM_TABLE*) {
  StringPackageHandle = BootStringsRegister(image_handle);
  return StringPackageHandle == nullptr ? EFI_NOT_STARTED : EFI_SUCCESS;
}

}  // namespace pcm
