// A console device on a fixed device path: keyboards, terminals and the like, offering simple
// text input, simple text output or both on one controller handle.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sim/devices/controller.h"
#include "sim/devices/text_input.h"
#include "sim/devices/text_output.h"

namespace sim {

// Where a typical PC puts its console devices.
inline constexpr char kUsbKeyboardPath[] = "PciRoot(0x0)/Pci(0x14,0x0)/USB(0x3,0x0)";
inline constexpr char kPs2KeyboardPath[] = "PciRoot(0x0)/Pci(0x1F,0x0)/Acpi(PNP0303,0x0)";
inline constexpr char kSerialTerminalPath[] =
    "PciRoot(0x0)/Pci(0x1F,0x0)/Acpi(PNP0501,0x0)/Uart(115200,8,N,1)/VenPcAnsi()";
inline constexpr char kPcCardTerminalPath[] = "PciRoot(0x0)/Pci(0x1E,0x0)/PcCard(0x0)";

enum class ConsoleOffers { TextIn, TextOut, TextInAndOut };

class ConsoleDevice {
 public:
  ConsoleDevice(Firmware& firmware, std::string path_text, ConsoleOffers offers);

  EFI_HANDLE Handle() const { return controller_.Handle(); }
  const std::string& PathText() const { return controller_.PathText(); }
  const std::vector<uint8_t>& PathBytes() const { return controller_.PathBytes(); }
  // Null when the device does not offer that side.
  TextInput* Input() { return input_.get(); }
  TextOutput* Output() { return output_.get(); }

  // The device goes away, as a bus driver removes one that was unplugged: its protocols are
  // uninstalled in the reverse order of their installation, so that the firmware stops every
  // driver that holds a text protocol while the device path is still there for its Stop. On
  // success the handle is gone (unless another driver left something on it) and the model may
  // be destroyed; on failure the status of the refused uninstall is returned and the protocols
  // removed before it stay removed.
  [[nodiscard]] EFI_STATUS Unplug();

 private:
  Firmware& firmware_;
  Controller controller_;
  std::unique_ptr<TextInput> input_;
  std::unique_ptr<TextOutput> output_;
};

}  // namespace sim
