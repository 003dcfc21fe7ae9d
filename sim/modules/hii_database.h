// The firmware's HII database with its string protocol, both on one handle as a firmware's HII
// module installs them. A package list is read when it is added and kept as the database's own
// copy, so the caller may free its buffer at once; strings are then read and written by
// language through the string protocol. Adding a list and changing a string are recorded as
// effects.
//
// As UEFI has it, a list registered for a driver handle with a device path gains a device path
// package (its registered length stays as given), and ListPackageLists finds GUID packages by
// their GUID, which no other package type takes.
//
// The model's choices where UEFI leaves one: a package list whose GUID is already registered is
// refused with EFI_INVALID_PARAMETER, as is one it cannot read (hii_package_list.h). String ids
// are shared by the languages of a list: an id from 1 to the list's highest may be set in any of
// its languages, and NewString reserves the next id in all of them. Fonts are not modelled
// (font information given is ignored, none is returned), nor are secondary languages, package
// notifications, exports, updates or keyboard layouts: those members answer EFI_UNSUPPORTED.
#pragma once

#include <memory>
#include <vector>

#include "platform/protocols/hii_database.h"
#include "platform/protocols/hii_string.h"
#include "platform/status.h"
#include "sim/core/live_model.h"
#include "sim/modules/hii_package_list.h"

namespace sim {

class Firmware;

class HiiDatabase {
 public:
  HiiDatabase();
  HiiDatabase(const HiiDatabase&) = delete;
  HiiDatabase& operator=(const HiiDatabase&) = delete;

  // Both protocols on one new handle of the boot services' database.
  [[nodiscard]] EFI_STATUS Install(Firmware& firmware);
  EFI_HANDLE Handle() const { return handle_; }  // null until installed
  EFI_HII_DATABASE_PROTOCOL* Database() { return &database_; }
  EFI_HII_STRING_PROTOCOL* Strings() { return &strings_; }

  // The package lists in the order they were added; a list's address is its EFI_HII_HANDLE.
  const std::vector<std::unique_ptr<HiiPackageList>>& PackageLists() const { return lists_; }
  HiiPackageList* Find(EFI_HII_HANDLE handle) const;

 private:
  friend struct HiiDatabaseMembers;
  friend struct HiiStringMembers;

  // The string protocol's members, and the model whose string protocol is `strings`.
  static EFI_HII_STRING_PROTOCOL StringProtocol();
  static HiiDatabase* Serving(const EFI_HII_STRING_PROTOCOL* strings);

  EFI_HII_DATABASE_PROTOCOL database_;
  EFI_HII_STRING_PROTOCOL strings_;
  std::vector<std::unique_ptr<HiiPackageList>> lists_;
  EFI_HANDLE handle_ = nullptr;
  LiveModel<HiiDatabase> live_{this};
};

}  // namespace sim
