/*
 * Logs each switch call in the model constructed last among those alive, since the switch function
 * is given no pointer to its own interface. Constructors and destructors keep the list of live
 * models.
 */
#include "sim/modules/display_switch.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "sim/boot/protocol_interfaces.h"

namespace sim {

namespace {

std::vector<DisplaySwitch*>& LiveSwitches() {
  static std::vector<DisplaySwitch*> live;
  return live;
}

}  // namespace

DisplaySwitch::DisplaySwitch() {
  protocol_.Switch = &DisplaySwitch::Switch;
  LiveSwitches().push_back(this);
}

DisplaySwitch::~DisplaySwitch() { std::erase(LiveSwitches(), this); }

DisplaySwitch& DisplaySwitch::Current() {
  // back() on an empty vector is undefined, so a call with no model left stops here with a
  // message.
  if (LiveSwitches().empty()) {
    std::fprintf(stderr, "display switch: called with no display switch alive\n");
    std::abort();
  }
  return *LiveSwitches().back();
}

EFI_STATUS DisplaySwitch::Install(Firmware& firmware) {
  return InstallInterface(firmware, &handle_, &DISPLAY_SWITCH_PROTOCOL_GUID, &protocol_);
}

EFI_STATUS EFIAPI DisplaySwitch::Switch(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* TextOut, UINT8 On) {
  Current().calls_.push_back({TextOut, On});
  return EFI_SUCCESS;
}

}  // namespace sim
