#include "sim/devices/controller.h"

#include <string>

#include "shared_values.h"
#include "sim/core/set_up_error.h"
#include "sim/text/device_path_text.h"
#include "sim/text/guid_text.h"
#include "sim/text/status_text.h"

namespace sim {

void InstallModelProtocol(Firmware& firmware, EFI_HANDLE& handle, const EFI_GUID& protocol, void* interface) {
  RequireSetUp(firmware.BootServices()->InstallMultipleProtocolInterfaces(&handle, &protocol, interface,
                                                                          static_cast<void*>(nullptr)),
               "installing " + GuidName(protocol) + " on a device model failed");
}

Controller::Controller(Firmware& firmware, std::string path_text)
    : path_text_(std::move(path_text)), path_(ParseDevicePath(path_text_)) {
  InstallModelProtocol(firmware, handle_, shared_values::EFI_DEVICE_PATH_PROTOCOL_GUID, Path());
}

}  // namespace sim
