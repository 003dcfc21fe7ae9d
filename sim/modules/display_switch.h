// The platform's display switch, as another firmware module provides it: an interface whose
// only member known outside its module is the switch function at byte offset 0x48C, called
// with a text output and 1 when a display takes over the screen, 0 when it gives it back. What
// the platform then does with the screen is not modelled; the model keeps the calls in order.
// The switch function serves the most recently built live model; with none alive a call is a
// fault and EFI_UNSUPPORTED.
#pragma once

#include <vector>

#include "platform/protocols/display_switch.h"
#include "sim/core/live_model.h"

namespace sim {

class Firmware;

class DisplaySwitch {
 public:
  struct Call {
    EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* text_output;
    UINT8 on;
  };

  DisplaySwitch();
  DisplaySwitch(const DisplaySwitch&) = delete;
  DisplaySwitch& operator=(const DisplaySwitch&) = delete;

  // Installs the interface on a new handle.
  [[nodiscard]] EFI_STATUS Install(Firmware& firmware);
  EFI_HANDLE Handle() const { return handle_; }
  const std::vector<Call>& Calls() const { return calls_; }

 private:
  static EFI_STATUS EFIAPI Switch(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* TextOut, UINT8 On);

  DISPLAY_SWITCH_PROTOCOL protocol_{};
  EFI_HANDLE handle_ = nullptr;
  std::vector<Call> calls_;
  LiveModel<DisplaySwitch> live_{this};
};

}  // namespace sim
