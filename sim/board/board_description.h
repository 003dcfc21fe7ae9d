// A board as its board file describes it, read and checked, before anything runs: the firmware
// the driver meets, the console variables the platform left, the devices, the platform's
// services (with the lock box service and the module recording the S3 boot script), what its
// flash holds and the events that follow the driver's entry. Each part comes from its own
// section of the file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/tables/system_table.h"
#include "sim/devices/pci_io.h"
#include "sim/devices/system_console.h"
#include "sim/hardware/parallel_flash_part.h"
#include "sim/hardware/spi_controller.h"
#include "sim/pi/flash_candidates.h"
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

// What the platform gives the driver beyond UEFI itself, and how the driver is loaded. An
// interface of another module that a script event installs is configured to arrive later.
struct PlatformDescription {
  PlatformServicesConfig services;
  EFI_MEMORY_TYPE driver_code_type = EfiBootServicesCode;  // EfiRuntimeServicesCode for a runtime image
};
// "runtime", "inside": the names board files and reports give these settings.
std::string_view DriverImageName(EFI_MEMORY_TYPE code_type);
std::string_view SmmName(SmmPresence smm);
std::string_view LockBoxServiceName(LockBoxPresence lock_box);
// "UINT32", "BOOLEAN", "VOID*": a PCD token's type as the platform's declarations spell it.
std::string_view PcdTypeName(PcdDatabase::Type type);

// ExitBootServices and LegacyBoot end the boot: no event comes after either.
enum class ScriptAction {
  ConnectAll,
  Connect,
  Disconnect,
  Remove,
  Add,
  Unload,
  Install,
  ReadyToLock,
  ExitBootServices,
  LegacyBoot
};
// "connect_all": the action's name in board files and reports.
std::string_view ScriptActionName(ScriptAction action);
// "pointer_registry": the interface's name in board files and reports.
std::string_view ModuleInterfaceName(ModuleInterface module);

struct ScriptEvent {
  ScriptAction action = ScriptAction::ConnectAll;
  // The handle the event is about: a device, or for connect and disconnect also a display or
  // controller node of a graphics controller. Empty for connect_all and unload.
  std::string path_text;
  std::vector<uint8_t> path;
  bool recursive = false;                                     // connect only; connect_all always is
  ModuleInterface module = ModuleInterface::PointerRegistry;  // install only
};

// The board's flash: the SPI controller at 0/31/5 with its parts and descriptor (none: nothing
// answers there), parallel parts on the memory bus, the candidate parts the platform build
// describes in its configuration values, the flash image in memory with its flash device map,
// the SKU module, the hash protocol and the SMBus controller at 0/31/4.
struct FlashDescription {
  std::optional<SpiControllerConfig> controller;
  bool spi_access = true;  // the SPI access module serves the controller's parts
  std::vector<ParallelFlashConfig> parallel_parts;
  std::vector<FlashPartCandidate> candidates;
  uint32_t selected_token = 0;
  std::optional<PlatformServicesConfig::Flash> image;  // none: no image, and no map
  std::optional<UINTN> active_sku;                     // none: no SKU interface
  bool hash_protocol = true;
  std::optional<uint16_t> smbus_io_base;  // none: nothing answers at 0/31/4
};

// What a technician's view of the boot meets: the trace hub, the debug code display (the HOB of a
// platform that has it, its variable as earlier firmware of this boot left it, the platform's
// display switch) and the firmware's console with its modes.
struct DiagnosticsDescription {
  bool trace_hub = false;
  bool debug_code_hob = false;
  std::optional<UINT8> debug_code;
  bool display_switch = false;
  std::optional<ConsoleModes> console;
};

struct BoardDescription {
  std::string file;  // as it was named to the loader
  std::string name;
  std::string description;
  FirmwareDescription firmware;
  std::vector<ConsoleVariableDescription> console_variables;
  std::vector<DeviceDescription> devices;
  PlatformDescription platform;
  std::vector<ScriptEvent> script;
  std::optional<FlashDescription> flash;
  // The firmware information region's bytes, in a flash of its own; none: no such region.
  std::optional<std::vector<uint8_t>> firmware_information;
  DiagnosticsDescription diagnostics;
};

}  // namespace sim
