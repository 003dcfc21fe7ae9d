#include "driver_image.h"

#include "firmware.h"
#include "lib/pool.h"
#include "lib/protocols.h"
#include "platform/protocols/driver_binding.h"
#include "platform/protocols/loaded_image.h"
#include "platform/status.h"
#include "shared_values.h"
#include "test_path.h"

namespace fwtest {

namespace {

// Builds the driver file's full device path: the device the probe was loaded from, then the
// file path node.
[[nodiscard]] EFI_STATUS DriverFileDevicePath(TestPath& path) {
  EFI_LOADED_IMAGE_PROTOCOL* probe = nullptr;
  EFI_STATUS status =
      pcm::ProtocolOnHandle(firmware.probe_image, shared_values::EFI_LOADED_IMAGE_PROTOCOL_GUID, &probe);
  if (EFI_ERROR(status)) return status;
  EFI_DEVICE_PATH_PROTOCOL* volume = nullptr;
  status = pcm::ProtocolOnHandle(probe->DeviceHandle, shared_values::EFI_DEVICE_PATH_PROTOCOL_GUID, &volume);
  if (EFI_ERROR(status)) return status;
  path.Append(volume).AppendFilePath(kDriverFilePath);
  return path.Overflowed() ? EFI_BUFFER_TOO_SMALL : EFI_SUCCESS;
}

EFI_LOADED_IMAGE_PROTOCOL* LoadedImageOf(EFI_HANDLE image) {
  EFI_LOADED_IMAGE_PROTOCOL* loaded = nullptr;
  return EFI_ERROR(pcm::ProtocolOnHandle(image, shared_values::EFI_LOADED_IMAGE_PROTOCOL_GUID, &loaded)) ? nullptr
                                                                                                         : loaded;
}

EFI_DRIVER_BINDING_PROTOCOL* BindingOn(EFI_HANDLE handle) {
  EFI_DRIVER_BINDING_PROTOCOL* binding = nullptr;
  return EFI_ERROR(pcm::ProtocolOnHandle(handle, shared_values::EFI_DRIVER_BINDING_PROTOCOL_GUID, &binding)) ? nullptr
                                                                                                             : binding;
}

// The version the bindings must carry, from the table: the driver's own constant could be wrong.
constexpr UINT32 kBindingVersion = shared_values::DriverBindingVersion;

}  // namespace

bool LoadAndStartDriver(Report& report, LoadedDriver& driver) {
  TestPath file;
  EFI_STATUS status = DriverFileDevicePath(file);
  if (!report.Check(Text("driver file path from the probe's boot volume"), !EFI_ERROR(status),
                    Text("status ").AddHex(status))) {
    return false;
  }
  // No source buffer is given, so the firmware reads the file by its device path. The probe is the
  // parent image.
  status = firmware.boot->LoadImage(FALSE, firmware.probe_image, file.Get(), nullptr, 0, &driver.image);
  if (!report.Check(Text("LoadImage of the driver"), !EFI_ERROR(status), Text("status ").AddHex(status))) return false;

  EFI_LOADED_IMAGE_PROTOCOL* loaded = LoadedImageOf(driver.image);
  // The firmware chooses these memory types from the subsystem in the image's header; an
  // application would get the loader types instead.
  bool boot_service_driver =
      loaded != nullptr && loaded->ImageCodeType == EfiBootServicesCode && loaded->ImageDataType == EfiBootServicesData;
  report.Check(
      Text("driver image loaded as a boot service driver"), boot_service_driver,
      loaded == nullptr
          ? Text("no loaded image protocol")
          : Text("code type ").AddDecimal(loaded->ImageCodeType).Add(", data type ").AddDecimal(loaded->ImageDataType));
  // Taken before StartImage, because the driver's entry point could replace it.
  EFI_IMAGE_UNLOAD_FUNCTION firmware_unload = loaded != nullptr ? loaded->Unload : nullptr;

  status = firmware.boot->StartImage(driver.image, nullptr, nullptr);
  // Stricter than the checks above: a warning status is not an error to EFI_ERROR, but it fails
  // here.
  if (!report.Check(Text("DriverEntry returns EFI_SUCCESS"), status == EFI_SUCCESS, Text("status ").AddHex(status))) {
    return false;
  }
  loaded = LoadedImageOf(driver.image);
  report.Check(Text("driver leaves its image's Unload as the firmware set it"),
               loaded != nullptr && loaded->Unload == firmware_unload,
               Text("Unload ")
                   .AddHex(reinterpret_cast<UINTN>(loaded != nullptr ? loaded->Unload : nullptr))
                   .Add(", was ")
                   .AddHex(reinterpret_cast<UINTN>(firmware_unload)));
  return true;
}

void FindDriverBindings(Report& report, LoadedDriver& driver) {
  pcm::PoolPtr<EFI_HANDLE> handles;
  UINTN count = 0;
  EFI_STATUS status = firmware.boot->LocateHandleBuffer(ByProtocol, &shared_values::EFI_DRIVER_BINDING_PROTOCOL_GUID,
                                                        nullptr, &count, handles.Out());
  if (EFI_ERROR(status)) count = 0;

  UINTN owned = 0;
  bool fields_match_handles = true;
  bool versions_match = true;
  for (UINTN i = 0; i < count; ++i) {
    EFI_DRIVER_BINDING_PROTOCOL* binding = BindingOn(handles[i]);
    if (binding == nullptr || binding->ImageHandle != driver.image) continue;
    ++owned;
    fields_match_handles = fields_match_handles && binding->DriverBindingHandle == handles[i];
    versions_match = versions_match && binding->Version == kBindingVersion;
    if (handles[i] == driver.image) {
      driver.text_input_binding = handles[i];
    } else {
      driver.text_output_binding = handles[i];
    }
  }
  report.Check(
      Text("two driver bindings belong to the driver image"), owned == 2,
      Text("found ").AddDecimal(owned).Add(" among ").AddDecimal(count).Add(" bindings, status ").AddHex(status));
  report.Check(Text("text input binding on the driver's image handle"), driver.text_input_binding != nullptr,
               Text("no binding of the image is installed on the image handle"));
  report.Check(Text("text output binding on a handle of its own"), driver.text_output_binding != nullptr,
               Text("no binding of the image is installed on another handle"));
  report.Check(Text("each binding's DriverBindingHandle is the handle it is installed on"),
               owned > 0 && fields_match_handles, Text("a binding names another handle"));
  report.Check(Text("binding version 0x0A"), owned > 0 && versions_match, Text("a binding has another version"));
}

}  // namespace fwtest
