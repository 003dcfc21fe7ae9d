/*
 * Assembles the simulated PC from device models, then writes console variables from the paths
 * those models report. Build must finish before the device accessors are used, since they
 * dereference pointers it fills.
 */
#include "sim/devices/default_board.h"

#include <stdexcept>

#include "sim/text/device_path_text.h"

namespace sim {

namespace {

void SetConsoleVariable(Firmware& firmware, const std::u16string& name, const std::string& paths) {
  firmware.SetVariable(name, EFI_GLOBAL_VARIABLE, DefaultBoard::kConsoleVariableAttributes, ParseDevicePath(paths));
}

}  // namespace

void DefaultBoard::Build(Firmware& firmware) {
  // The root pointer doubles as the built flag. It is set first, so a Build that throws later
  // cannot be retried on the same object.
  if (pci_root_) throw std::logic_error("a board is built once");
  pci_root_ = std::make_unique<Controller>(firmware, kPciRootPath);

  graphics_ = std::make_unique<PciGraphicsController>(firmware, kGraphicsPath, PciLocation{0, 0, 2, 0});
  primary_display_ = graphics_->AddDisplay(kPrimaryDisplayAdr);
  secondary_display_ = graphics_->AddDisplay(kSecondaryDisplayAdr);
  graphics_console_driver_ = std::make_unique<ModelDriver>(firmware, "graphics console driver");
  // The console holds the display through this driver, so both must exist by now.
  display_console_ = std::make_unique<GraphicsConsole>(firmware, primary_display_, *graphics_console_driver_);

  usb_keyboard_ = std::make_unique<ConsoleDevice>(firmware, kUsbKeyboardPath, ConsoleOffers::TextIn);
  ps2_keyboard_ = std::make_unique<ConsoleDevice>(firmware, kPs2KeyboardPath, ConsoleOffers::TextIn);
  serial_terminal_ = std::make_unique<ConsoleDevice>(firmware, kSerialTerminalPath, ConsoleOffers::TextInAndOut);

  // Instances are separated by commas in the text form.
  const std::string& display = graphics_->Child(primary_display_).PathText();
  const std::string& terminal = serial_terminal_->PathText();
  // Commas also occur inside nodes, as in Pci(0x1F,0x0); the one added here stands between two
  // whole paths. The USB keyboard is left out of ConIn.
  SetConsoleVariable(firmware, u"ConIn", ps2_keyboard_->PathText() + "," + terminal);
  SetConsoleVariable(firmware, u"ConOut", display + "," + terminal);
  SetConsoleVariable(firmware, u"ErrOut", terminal);
}

std::vector<EFI_HANDLE> DefaultBoard::ConsoleControllers() const {
  // The secondary display is omitted because no console is drawn on it.
  return {primary_display_, usb_keyboard_->Handle(), ps2_keyboard_->Handle(), serial_terminal_->Handle()};
}

}  // namespace sim
