/*
 * Publishes a one-function switch protocol and logs each call that reaches a live model.
 */
#include "sim/modules/display_switch.h"

#include "shared_values.h"
#include "sim/boot/protocol_interfaces.h"

namespace sim {

DisplaySwitch::DisplaySwitch() { protocol_.Switch = &DisplaySwitch::Switch; }

EFI_STATUS DisplaySwitch::Install(Firmware& firmware) {
  return InstallInterface(firmware, &handle_, &shared_values::DisplaySwitchProtocolGuid, &protocol_);
}

EFI_STATUS EFIAPI DisplaySwitch::Switch(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* TextOut, UINT8 On) {
  // The arguments name no protocol instance, so the model has to come from the live ones.
  DisplaySwitch* model = LiveModel<DisplaySwitch>::Newest("DisplaySwitch.Switch");
  if (model == nullptr) return EFI_UNSUPPORTED;
  model->calls_.push_back({TextOut, On});
  return EFI_SUCCESS;
}

}  // namespace sim
