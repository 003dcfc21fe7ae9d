// The image loader for the driver linked into the program, and the image services.
#include <cstdio>
#include <map>
#include <optional>
#include <vector>

#include "shared_values.h"
#include "sim/boot/event_system.h"
#include "sim/boot/handle_database.h"
#include "sim/boot/image_leftovers.h"
#include "sim/boot/protocol_interfaces.h"
#include "sim/boot/protocol_opens.h"
#include "sim/boot/services.h"
#include "sim/core/service_entry.h"
#include "sim/core/smm_code.h"

namespace sim {

namespace {

// Bytes are copied one at a time through volatile pointers: the address sanitizer puts poisoned
// redzones between the globals of the state section, and neither an instrumented access nor a
// library call the compiler might turn a loop into may touch them.
__attribute__((no_sanitize("address"))) void CopySectionBytes(volatile uint8_t* to, const volatile uint8_t* from,
                                                              size_t size) {
  for (size_t i = 0; i < size; ++i) to[i] = from[i];
}

// Load-time bytes of each state section, taken the first time the section is loaded.
std::vector<uint8_t>& LoadTimeBytes(const DriverImage& image) {
  static std::map<uint8_t*, std::vector<uint8_t>> snapshots;
  auto [it, first_load] = snapshots.try_emplace(image.state_begin);
  if (first_load) {
    it->second.resize(image.state_end - image.state_begin);
    CopySectionBytes(it->second.data(), image.state_begin, it->second.size());
  }
  return it->second;
}

void RestoreState(const DriverImage& image) {
  if (image.state_begin == image.state_end) return;
  std::vector<uint8_t>& bytes = LoadTimeBytes(image);
  CopySectionBytes(image.state_begin, bytes.data(), bytes.size());
}

// The UnloadImage boot service: the image's own Unload function decides.
[[nodiscard]] EFI_STATUS UnloadImage(Firmware& firmware, EFI_HANDLE image) {
  const ProtocolRecord* record = firmware.Database().Find(image, shared_values::EFI_LOADED_IMAGE_PROTOCOL_GUID);
  if (record == nullptr) return EFI_INVALID_PARAMETER;
  auto* loaded_image = static_cast<EFI_LOADED_IMAGE_PROTOCOL*>(record->interface);
  if (loaded_image->Unload == nullptr) return EFI_UNSUPPORTED;
  // Found before Unload runs: the bindings it removes take their handles with them.
  std::vector<EFI_HANDLE> agents = ImageAgents(firmware, image);
  EFI_STATUS status = loaded_image->Unload(image);
  if (EFI_ERROR(status)) return status;
  RecordImageLeftovers(firmware, agents);
  firmware.ReleaseImage(image);
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS Firmware::LoadDriver(const DriverImage& image, const LoadOptions& options) {
  if (driver_image_ != nullptr) return EFI_ALREADY_STARTED;
  if (image.entry == nullptr || image.state_end < image.state_begin) return EFI_LOAD_ERROR;
  RestoreState(image);
  SetSystemTableRevision(options.system_table_revision);

  driver_loaded_image_ = std::make_unique<EFI_LOADED_IMAGE_PROTOCOL>();
  driver_loaded_image_->Revision = EFI_LOADED_IMAGE_PROTOCOL_REVISION;
  driver_loaded_image_->ParentHandle = firmware_image_;
  driver_loaded_image_->SystemTable = &system_table_;
  driver_loaded_image_->ImageCodeType = options.image_code_type;
  driver_loaded_image_->ImageDataType = options.image_data_type;
  EFI_STATUS status = InstallInterface(*this, &driver_image_, &shared_values::EFI_LOADED_IMAGE_PROTOCOL_GUID,
                                       driver_loaded_image_.get());
  if (EFI_ERROR(status)) return status;

  driver_memory_ = image;
  driver_has_run_ = true;
  {
    std::optional<SmmCode> smm_entry;
    if (options.in_smram) smm_entry.emplace(*this, SmmCode::Kind::EntryPoint, "the driver's SMM entry point");
    status = image.entry(driver_image_, &system_table_);
  }
  if (events_->Tpl() != TPL_APPLICATION)
    RecordFault("the driver's entry point returned at TPL " + std::to_string(events_->Tpl()));
  // A dispatcher unloads a driver whose entry point fails, and frees it as any unloaded image.
  if (EFI_ERROR(status)) {
    RecordImageLeftovers(*this, ImageAgents(*this, driver_image_));
    ReleaseImage(driver_image_);
  }
  return status;
}

EFI_LOADED_IMAGE_PROTOCOL* Firmware::LoadedImage() { return driver_loaded_image_.get(); }

bool Firmware::InDriverImage(const void* address) const {
  return driver_image_ != nullptr && (driver_memory_.InCode(address) || driver_memory_.InState(address));
}

EFI_STATUS Firmware::UnloadDriver() {
  if (driver_image_ == nullptr) return EFI_NOT_FOUND;
  return UnloadImage(*this, driver_image_);
}

void Firmware::ReleaseImage(EFI_HANDLE image) {
  for (EFI_HANDLE handle : database_->Handles()) {
    for (const EFI_GUID& guid : ProtocolsOn(handle)) {
      for (const EFI_OPEN_PROTOCOL_INFORMATION_ENTRY& open : OpenInfo(handle, guid))
        // Closing one entry closes every entry of its agent and controller, so a later one of
        // them is gone already.
        if (open.AgentHandle == image) static_cast<void>(Close(*this, handle, &guid, image, open.ControllerHandle));
    }
  }
  void* loaded_image = InterfaceOn(image, shared_values::EFI_LOADED_IMAGE_PROTOCOL_GUID);
  if (EFI_ERROR(UninstallInterface(*this, image, &shared_values::EFI_LOADED_IMAGE_PROTOCOL_GUID, loaded_image))) return;
  if (image == driver_image_) {
    driver_image_ = nullptr;
    driver_memory_ = {};
    driver_loaded_image_.reset();
  }
}

namespace boot {

// Images come linked into the program and are loaded by Firmware::LoadDriver: there is no image
// file to load or start, and no way to leave an entry point early.
EFI_STATUS EFIAPI LoadImage(BOOLEAN, EFI_HANDLE, EFI_DEVICE_PATH_PROTOCOL*, VOID*, UINTN, EFI_HANDLE*) {
  EnterService("LoadImage", TPL_CALLBACK);
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI StartImage(EFI_HANDLE, UINTN*, CHAR16**) {
  EnterService("StartImage", TPL_CALLBACK);
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI Exit(EFI_HANDLE, EFI_STATUS, UINTN, CHAR16*) {
  EnterService("Exit", TPL_CALLBACK);
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI UnloadImage(EFI_HANDLE ImageHandle) {
  Firmware& firmware = EnterService("UnloadImage", TPL_CALLBACK);
  return sim::UnloadImage(firmware, ImageHandle);
}

}  // namespace boot

}  // namespace sim
