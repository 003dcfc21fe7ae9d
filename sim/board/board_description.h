// A board as its board file describes it, read and checked, before anything runs: the firmware
// the driver meets, the console variables the platform left, the platform's services (SMM, the
// boot script), the devices and the events that follow the driver's entry. Each part comes from
// its own section of the file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/tables/system_table.h"
#include "sim/devices/pci_io.h"
#include "sim/pi/platform_services.h"

namespace sim {

struct FirmwareDescription {
  UINT32 system_table_revision = EFI_2_70_SYSTEM_TABLE_REVISION;
  std::u16string vendor = u"PCM Simulator";
  UINT32 revision = 0x00010000;
};

struct ConsoleVariableDescription {
  std::u16string name;
  UINT32 attributes;
  std::vector<uint8_t> data;  // as stored: a device path, or any bytes at all
};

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
};

enum class ScriptAction { ConnectAll, Connect, Disconnect, Remove, Add, Unload, ReadyToLock, RuntimePhase };
// "connect_all": the action's name in board files and reports.
std::string_view ScriptActionName(ScriptAction action);

struct ScriptEvent {
  ScriptAction action = ScriptAction::ConnectAll;
  // The handle the event is about: a device, or for connect and disconnect also a display or
  // controller node of a graphics controller. Empty for connect_all and unload.
  std::string path_text;
  std::vector<uint8_t> path;
  bool recursive = false;  // connect only; connect_all always is
  PhaseSignals::RuntimePhase runtime_phase = PhaseSignals::RuntimePhase::ExitBootServices;  // runtime_phase only
};

struct BoardDescription {
  std::string file;  // as it was named to the loader
  std::string name;
  std::string description;
  FirmwareDescription firmware;
  std::vector<ConsoleVariableDescription> console_variables;
  // SMM, the lock box service and the boot script; the rest of it stays at its defaults.
  PlatformServicesConfig platform;
  std::vector<DeviceDescription> devices;
  std::vector<ScriptEvent> script;
};

}  // namespace sim
