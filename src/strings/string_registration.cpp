/*
 * Joins string package arrays into one HII package list and hands it to the database. One pass
 * over the arrays sums their bytes, so the list is allocated at its exact size; a second copies
 * the packages between the list's header and its end package. Both passes must drop the same
 * prefix from each array, or the copy would outgrow the allocation.
 */
#include "strings/string_registration.h"

#include "lib/guid_ops.h"
#include "lib/mem.h"
#include "lib/pool.h"
#include "lib/unaligned.h"
#include "platform/status.h"
#include "strings/hii_protocols.h"

namespace pcm {

namespace {

constexpr UINT64 kLengthPrefix = sizeof(UINT32);
constexpr EFI_HII_PACKAGE_HEADER kEndPackage = EfiHiiPackageHeader(sizeof(EFI_HII_PACKAGE_HEADER), EFI_HII_PACKAGE_END);
constexpr UINT64 kListFraming = sizeof(EFI_HII_PACKAGE_LIST_HEADER) + sizeof kEndPackage;
constexpr UINT64 kLargestList = 0xFFFFFFFF;

// The bytes of packages all arrays hold together; 0 when there are none, or when an array's
// length does not even count its own prefix.
UINT64 PackageBytes(const UINT8* const* package_arrays) {
  UINT64 total = 0;
  for (const UINT8* const* array = package_arrays; *array != nullptr; ++array) {
    const UINT32 length = LoadU32(*array);
    // A length of 3 would wrap round to a huge count when the 4 bytes of prefix are subtracted.
    if (length < kLengthPrefix) return 0;
    total += length - kLengthPrefix;
  }
  return total;
}

}  // namespace

EFI_HII_HANDLE StringPackagesRegister(const EFI_GUID& list_guid, EFI_HANDLE device,
                                      const UINT8* const* package_arrays) {
  if (HiiDatabase == nullptr || package_arrays == nullptr || package_arrays[0] == nullptr) return nullptr;
  const UINT64 package_bytes = PackageBytes(package_arrays);
  // PackageLength has 32 bits: with 20 bytes of list header and 4 of end package, 0xFFFFFFE7 bytes
  // of packages are the most that fit.
  if (package_bytes == 0 || package_bytes > kLargestList - kListFraming) return nullptr;

  const UINT64 list_length = package_bytes + kListFraming;
  PoolPtr<UINT8> list(static_cast<UINT8*>(PoolAllocZero(list_length)));
  if (!list) return nullptr;
  auto* header = reinterpret_cast<EFI_HII_PACKAGE_LIST_HEADER*>(list.get());
  GuidCopy(&header->PackageListGuid, list_guid);
  header->PackageLength = static_cast<UINT32>(list_length);
  UINT8* next = list.get() + sizeof(EFI_HII_PACKAGE_LIST_HEADER);
  for (const UINT8* const* array = package_arrays; *array != nullptr; ++array) {
    const UINT64 length = LoadU32(*array) - kLengthPrefix;
    MemCopy(next, *array + kLengthPrefix, length);
    next += length;
  }
  MemCopy(next, &kEndPackage, sizeof kEndPackage);

  EFI_HII_HANDLE handle = nullptr;
  if (EFI_ERROR(HiiDatabase->NewPackageList(HiiDatabase, header, device, &handle))) return nullptr;
  return handle;
}

}  // namespace pcm
