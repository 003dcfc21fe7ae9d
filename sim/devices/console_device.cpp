#include "sim/devices/console_device.h"

#include "shared_values.h"

namespace sim {

ConsoleDevice::ConsoleDevice(Firmware& firmware, std::string path_text, ConsoleOffers offers)
    : firmware_(firmware), controller_(firmware, std::move(path_text)) {
  // Each test excludes only the opposite one-sided offer, so TextInAndOut passes both.
  if (offers != ConsoleOffers::TextOut) input_ = std::make_unique<TextInput>(firmware, Handle());
  if (offers != ConsoleOffers::TextIn) output_ = std::make_unique<TextOutput>(firmware, Handle());
}

EFI_STATUS ConsoleDevice::Unplug() {
  auto uninstall = [this](const EFI_GUID& protocol, void* interface) {
    return firmware_.BootServices()->UninstallProtocolInterface(Handle(), &protocol, interface);
  };
  if (output_) {
    EFI_STATUS status = uninstall(shared_values::EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL_GUID, output_->Protocol());
    if (EFI_ERROR(status)) return status;
    output_.reset();
  }
  if (input_) {
    EFI_STATUS status = uninstall(shared_values::EFI_SIMPLE_TEXT_INPUT_PROTOCOL_GUID, input_->Protocol());
    if (EFI_ERROR(status)) return status;
    // The key event is the model's own and still open, so closing it cannot fail.
    static_cast<void>(firmware_.BootServices()->CloseEvent(input_->Protocol()->WaitForKey));
    input_.reset();
  }
  return uninstall(shared_values::EFI_DEVICE_PATH_PROTOCOL_GUID, controller_.Path());
}

}  // namespace sim
