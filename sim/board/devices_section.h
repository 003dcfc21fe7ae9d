// [[device]]: the devices present when the driver starts, or plugged in later by the script:
// plain controllers, text devices and PCI graphics controllers with their displays.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "sim/devices/pci_io.h"

namespace sim {

struct BoardSection;

// A handle that carries only its device path, such as a PCI root bridge.
struct PlainController {};

struct TextDevice {
  bool input = false;
  bool output = false;
  // Another driver that holds these text protocols BY_DRIVER from before the console driver
  // starts; empty when none does.
  std::string held_by;
  bool held_input = false;
  bool held_output = false;
};

// A child of a PCI graphics controller: a display output (AcpiAdr) or a controller node (Ctrl)
// that groups children of its own.
struct GraphicsChild {
  std::string name;       // for people; may be empty
  std::string path_text;  // the controller's path and this child's node
  std::vector<uint8_t> path;
  bool controller_node = false;
  UINT32 number = 0;  // the _ADR value or the controller number
  bool graphics_output = true;
  bool console = false;  // a graphics console draws text on this display
  std::vector<GraphicsChild> children;
};

struct PciGraphics {
  PciLocation location;
  std::vector<GraphicsChild> children;
};

struct DeviceDescription {
  std::string name;  // for people; may be empty
  std::string path_text;
  std::vector<uint8_t> path;
  bool attached = true;  // present when the driver starts; else plugged in by the script
  std::variant<PlainController, TextDevice, PciGraphics> model;
  bool attached_known = true;  // false: "attached" was given but could not be read
};

extern const BoardSection kDevicesSection;

}  // namespace sim
