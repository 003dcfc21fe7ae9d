/*
 * Keeps the registered HII package lists and answers the database protocol's calls on them. The
 * protocol's functions are static, so the working ones start in Enter, which announces the call
 * and finds the live model whose protocol `This` is. NewPackageList has the caller's bytes parsed
 * into a list the database owns, and that list's address becomes the handle. The other working
 * members search lists_ by that address or by package type, and the rest only announce themselves
 * and answer unsupported. Install puts the string protocol on the handle that the database
 * protocol got.
 */
#include "sim/modules/hii_database.h"

#include <algorithm>
#include <cstring>

#include "shared_values.h"
#include "sim/boot/protocol_interfaces.h"
#include "sim/core/firmware.h"
#include "sim/core/service_entry.h"
#include "sim/text/guid_text.h"

namespace sim {

// The members find their model by `This`.
struct HiiDatabaseMembers {
  // Sets *firmware whether or not a model matches, so only the returned pointer needs a null
  // check. The match is on the address of the model's own protocol structure; a copy of that
  // structure finds no model.
  static HiiDatabase* Enter(const char* member, const EFI_HII_DATABASE_PROTOCOL* This, Firmware** firmware) {
    *firmware = &EnterService(member, TPL_NOTIFY);
    return LiveModel<HiiDatabase>::Find([&](HiiDatabase* d) { return d->Database() == This; });
  }

  // Builds the effect text, with each language after a space: a list with two string packages ends
  // in "120 bytes, strings en-US fr-FR", one without any in "120 bytes".
  static std::string Describe(const HiiPackageList& list, Firmware& firmware) {
    std::string text = "package list " + GuidText(list.guid) + " for " + firmware.HandleName(list.driver_handle) +
                       ": " + std::to_string(list.length) + " bytes";
    if (!list.string_packages.empty()) text += ", strings";
    for (const HiiStringPackage& package : list.string_packages) text += " " + package.language;
    return text;
  }

  static EFI_STATUS EFIAPI NewPackageList(const EFI_HII_DATABASE_PROTOCOL* This,
                                          const EFI_HII_PACKAGE_LIST_HEADER* PackageList, EFI_HANDLE DriverHandle,
                                          EFI_HII_HANDLE* Handle) {
    Firmware* firmware = nullptr;
    HiiDatabase* database = Enter("EFI_HII_DATABASE_PROTOCOL.NewPackageList", This, &firmware);
    if (database == nullptr || PackageList == nullptr || Handle == nullptr) return EFI_INVALID_PARAMETER;
    // Only the header is read before its length says how far the list goes.
    HiiPackageListReading reading =
        ReadPackageList({reinterpret_cast<const uint8_t*>(PackageList), PackageList->PackageLength});
    // An unreadable list leaves an effect carrying the reader's reason, and neither lists_ nor
    // *Handle has been touched.
    if (!reading.list) {
      firmware->Effects().Record(EffectKind::HiiPackageListAdded, "refused: " + reading.problem);
      return EFI_INVALID_PARAMETER;
    }
    // Checked before anything is stored, so a refused duplicate leaves the registered list and its
    // handle as they were.
    for (const auto& list : database->lists_)
      if (std::memcmp(&list->guid, &reading.list->guid, sizeof(EFI_GUID)) == 0) return EFI_INVALID_PARAMETER;
    // The driver handle is kept as given. One that is not valid is no error here; the list merely
    // gains no device path type.
    reading.list->driver_handle = DriverHandle;
    // UEFI adds a device path package for a driver handle with a device path.
    if (firmware->IsValidHandle(DriverHandle) &&
        firmware->HasProtocol(DriverHandle, shared_values::EFI_DEVICE_PATH_PROTOCOL_GUID))
      reading.list->package_types.push_back(EFI_HII_PACKAGE_DEVICE_PATH);
    // Each list lives in its own allocation, so its address, which is the caller's handle, stays
    // the same when the vector grows or other lists are erased.
    database->lists_.push_back(std::make_unique<HiiPackageList>(std::move(*reading.list)));
    *Handle = database->lists_.back().get();
    firmware->Effects().Record(EffectKind::HiiPackageListAdded, Describe(*database->lists_.back(), *firmware));
    return EFI_SUCCESS;
  }

  static EFI_STATUS EFIAPI RemovePackageList(const EFI_HII_DATABASE_PROTOCOL* This, EFI_HII_HANDLE Handle) {
    Firmware* firmware = nullptr;
    HiiDatabase* database = Enter("EFI_HII_DATABASE_PROTOCOL.RemovePackageList", This, &firmware);
    if (database == nullptr) return EFI_INVALID_PARAMETER;
    // The handle is only compared with the addresses held, not followed, so a stale or made-up one
    // ends in EFI_NOT_FOUND.
    auto it = std::find_if(database->lists_.begin(), database->lists_.end(),
                           [&](const auto& list) { return list.get() == Handle; });
    if (it == database->lists_.end()) return EFI_NOT_FOUND;
    // Described before the erase, which destroys the list.
    firmware->Effects().Record(EffectKind::HiiPackageListRemoved, Describe(**it, *firmware));
    database->lists_.erase(it);
    return EFI_SUCCESS;
  }

  // The lists holding a package of the type (any type for EFI_HII_PACKAGE_TYPE_ALL); GUID
  // packages by their GUID, which only that type takes.
  static EFI_STATUS EFIAPI ListPackageLists(const EFI_HII_DATABASE_PROTOCOL* This, UINT8 PackageType,
                                            const EFI_GUID* PackageGuid, UINTN* HandleBufferLength,
                                            EFI_HII_HANDLE* Handle) {
    Firmware* firmware = nullptr;
    HiiDatabase* database = Enter("EFI_HII_DATABASE_PROTOCOL.ListPackageLists", This, &firmware);
    if (database == nullptr || HandleBufferLength == nullptr || (*HandleBufferLength > 0 && Handle == nullptr))
      return EFI_INVALID_PARAMETER;
    const bool by_guid = PackageType == EFI_HII_PACKAGE_TYPE_GUID;
    // The GUID and the GUID package type must come together: the type without a GUID is refused,
    // and so is a GUID with another type, EFI_HII_PACKAGE_TYPE_ALL included.
    if (by_guid != (PackageGuid != nullptr)) return EFI_INVALID_PARAMETER;
    std::vector<EFI_HII_HANDLE> found;
    for (const auto& list : database->lists_) {
      const auto& types = list->package_types;
      const auto& guids = list->guid_packages;
      // EFI_HII_PACKAGE_TYPE_ALL matches without looking at the types, so it also finds a list
      // that holds nothing but its end package.
      const bool holds = by_guid ? std::find(guids.begin(), guids.end(), *PackageGuid) != guids.end()
                                 : PackageType == EFI_HII_PACKAGE_TYPE_ALL ||
                                       std::find(types.begin(), types.end(), PackageType) != types.end();
      if (holds) found.push_back(list.get());
    }
    // With no match *HandleBufferLength keeps the caller's value.
    if (found.empty()) return EFI_NOT_FOUND;
    // Lengths are in bytes. With three lists found and 8-byte handles 24 are needed: a caller with
    // room for 16 gets EFI_BUFFER_TOO_SMALL, reads 24 back and can call again. A length of 0 with
    // a null Handle is the way to ask for the size. No handle is copied unless all of them fit.
    const UINTN needed = found.size() * sizeof(EFI_HII_HANDLE);
    const UINTN room = *HandleBufferLength;
    *HandleBufferLength = needed;
    if (room < needed) return EFI_BUFFER_TOO_SMALL;
    std::copy(found.begin(), found.end(), Handle);
    return EFI_SUCCESS;
  }

  static EFI_STATUS EFIAPI GetPackageListHandle(const EFI_HII_DATABASE_PROTOCOL* This, EFI_HII_HANDLE PackageListHandle,
                                                EFI_HANDLE* DriverHandle) {
    Firmware* firmware = nullptr;
    HiiDatabase* database = Enter("EFI_HII_DATABASE_PROTOCOL.GetPackageListHandle", This, &firmware);
    if (database == nullptr || DriverHandle == nullptr) return EFI_INVALID_PARAMETER;
    // Goes through the same address comparison as removal, so an unknown handle is EFI_NOT_FOUND
    // and *DriverHandle stays unwritten.
    const HiiPackageList* list = database->Find(PackageListHandle);
    if (list == nullptr) return EFI_NOT_FOUND;
    *DriverHandle = list->driver_handle;
    return EFI_SUCCESS;
  }

  static EFI_STATUS EFIAPI UpdatePackageList(const EFI_HII_DATABASE_PROTOCOL*, EFI_HII_HANDLE,
                                             const EFI_HII_PACKAGE_LIST_HEADER*) {
    return Unsupported("UpdatePackageList");
  }
  static EFI_STATUS EFIAPI ExportPackageLists(const EFI_HII_DATABASE_PROTOCOL*, EFI_HII_HANDLE, UINTN*,
                                              EFI_HII_PACKAGE_LIST_HEADER*) {
    return Unsupported("ExportPackageLists");
  }
  static EFI_STATUS EFIAPI RegisterPackageNotify(const EFI_HII_DATABASE_PROTOCOL*, UINT8, const EFI_GUID*,
                                                 EFI_HII_DATABASE_NOTIFY, EFI_HII_DATABASE_NOTIFY_TYPE, EFI_HANDLE*) {
    return Unsupported("RegisterPackageNotify");
  }
  static EFI_STATUS EFIAPI UnregisterPackageNotify(const EFI_HII_DATABASE_PROTOCOL*, EFI_HANDLE) {
    return Unsupported("UnregisterPackageNotify");
  }
  static EFI_STATUS EFIAPI FindKeyboardLayouts(const EFI_HII_DATABASE_PROTOCOL*, UINT16*, EFI_GUID*) {
    return Unsupported("FindKeyboardLayouts");
  }
  static EFI_STATUS EFIAPI GetKeyboardLayout(const EFI_HII_DATABASE_PROTOCOL*, const EFI_GUID*, UINT16*,
                                             EFI_HII_KEYBOARD_LAYOUT*) {
    return Unsupported("GetKeyboardLayout");
  }
  static EFI_STATUS EFIAPI SetKeyboardLayout(const EFI_HII_DATABASE_PROTOCOL*, const EFI_GUID*) {
    return Unsupported("SetKeyboardLayout");
  }

  // Shared end of the members that are not modelled. The call is still announced under its full
  // name, but neither the model nor the arguments are looked at, so a wrong `This` gets
  // EFI_UNSUPPORTED here and not EFI_INVALID_PARAMETER.
  static EFI_STATUS Unsupported(const char* member) {
    EnterService((std::string("EFI_HII_DATABASE_PROTOCOL.") + member).c_str(), TPL_NOTIFY);
    return EFI_UNSUPPORTED;
  }
};

// The protocol structure is filled by position, so the functions must stand in the order in which
// it declares its members; GetPackageListHandle comes last.
HiiDatabase::HiiDatabase()
    : database_{HiiDatabaseMembers::NewPackageList,          HiiDatabaseMembers::RemovePackageList,
                HiiDatabaseMembers::UpdatePackageList,       HiiDatabaseMembers::ListPackageLists,
                HiiDatabaseMembers::ExportPackageLists,      HiiDatabaseMembers::RegisterPackageNotify,
                HiiDatabaseMembers::UnregisterPackageNotify, HiiDatabaseMembers::FindKeyboardLayouts,
                HiiDatabaseMembers::GetKeyboardLayout,       HiiDatabaseMembers::SetKeyboardLayout,
                HiiDatabaseMembers::GetPackageListHandle},
      strings_(StringProtocol()) {}

EFI_STATUS HiiDatabase::Install(Firmware& firmware) {
  // The first install starts from a null handle_ and fills it in. The second finds it set and adds
  // to the same handle, so this order has to stay.
  EFI_STATUS status = InstallInterface(firmware, &handle_, &shared_values::EFI_HII_DATABASE_PROTOCOL_GUID, &database_);
  if (EFI_ERROR(status)) return status;
  return InstallInterface(firmware, &handle_, &shared_values::EFI_HII_STRING_PROTOCOL_GUID, &strings_);
}

// Null for a handle that is no registered list. The database keeps ownership, and the pointer is
// good until RemovePackageList erases the list.
HiiPackageList* HiiDatabase::Find(EFI_HII_HANDLE handle) const {
  auto it = std::find_if(lists_.begin(), lists_.end(), [&](const auto& list) { return list.get() == handle; });
  return it == lists_.end() ? nullptr : it->get();
}

// The string protocol's counterpart to the lookup in Enter, matching on the address of strings_.
HiiDatabase* HiiDatabase::Serving(const EFI_HII_STRING_PROTOCOL* strings) {
  return LiveModel<HiiDatabase>::Find([&](HiiDatabase* d) { return d->Strings() == strings; });
}

}  // namespace sim
