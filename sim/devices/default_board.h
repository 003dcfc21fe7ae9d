// A typical PC as the platform leaves it before the console driver runs: the PCI root, a
// graphics controller with two displays and a text console drawn on the first, a USB keyboard,
// a PS/2 keyboard and a serial terminal. ConIn names the PS/2 keyboard and the terminal,
// ConOut the first display and the terminal, ErrOut the terminal; all three are non-volatile
// boot and runtime variables, as a boot manager writes them.
#pragma once

#include <memory>
#include <vector>

#include "sim/devices/console_device.h"
#include "sim/devices/graphics_console.h"
#include "sim/devices/pci_graphics.h"

namespace sim {

class DefaultBoard {
 public:
  static constexpr char kPciRootPath[] = "PciRoot(0x0)";
  static constexpr char kGraphicsPath[] = "PciRoot(0x0)/Pci(0x2,0x0)";
  static constexpr UINT32 kPrimaryDisplayAdr = 0x80010100;
  static constexpr UINT32 kSecondaryDisplayAdr = 0x80010200;
  static constexpr UINT32 kConsoleVariableAttributes = 0x7;  // non-volatile, boot and runtime access

  // Installs the board's devices and writes its console variables; once per board.
  void Build(Firmware& firmware);

  EFI_HANDLE PciRoot() const { return pci_root_->Handle(); }
  PciGraphicsController& Graphics() { return *graphics_; }
  EFI_HANDLE PrimaryDisplay() const { return primary_display_; }
  EFI_HANDLE SecondaryDisplay() const { return secondary_display_; }
  GraphicsConsole& DisplayConsole() { return *display_console_; }
  ConsoleDevice& UsbKeyboard() { return *usb_keyboard_; }
  ConsoleDevice& Ps2Keyboard() { return *ps2_keyboard_; }
  ConsoleDevice& SerialTerminal() { return *serial_terminal_; }

  // The handles that carry console protocols, in the order a boot manager connects them.
  std::vector<EFI_HANDLE> ConsoleControllers() const;

 private:
  std::unique_ptr<Controller> pci_root_;
  std::unique_ptr<PciGraphicsController> graphics_;
  EFI_HANDLE primary_display_ = nullptr;
  EFI_HANDLE secondary_display_ = nullptr;
  std::unique_ptr<ModelDriver> graphics_console_driver_;
  std::unique_ptr<GraphicsConsole> display_console_;
  std::unique_ptr<ConsoleDevice> usb_keyboard_;
  std::unique_ptr<ConsoleDevice> ps2_keyboard_;
  std::unique_ptr<ConsoleDevice> serial_terminal_;
};

}  // namespace sim
