// A board built from its description on a simulated firmware: what each of its sections sets up
// (sections.h: the firmware's identity, the platform's services, the console variables, the
// diagnostics equipment with the firmware's console), then the device models of every device
// present at boot, which the board keeps itself. The board then runs the events of its script,
// one at a time, through the firmware's own services.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sim/board/board_description.h"
#include "sim/board/board_set_up.h"
#include "sim/core/firmware.h"
#include "sim/devices/console_device.h"
#include "sim/devices/graphics_console.h"
#include "sim/devices/model_driver.h"
#include "sim/devices/pci_graphics.h"
#include "sim/devices/system_console.h"
#include "sim/modules/display_switch.h"
#include "sim/pi/platform_services.h"

namespace sim {

// What one event did to one handle: ConnectController's status for a handle, or the status of
// the removal, the plug-in, the installation or the unload.
struct EventResult {
  std::string handle;  // "#8", named when the event ran; empty when there was none (no driver to unload)
  EFI_STATUS status;
};

class Board {
 public:
  // Throws std::runtime_error when a device model cannot be installed, which a description the
  // board file loader accepted does not cause.
  Board(Firmware& firmware, BoardDescription description);
  ~Board();
  Board(const Board&) = delete;
  Board& operator=(const Board&) = delete;

  const BoardDescription& Description() const { return description_; }
  // How the driver is to be loaded on this board, and what arrives once its entry point has
  // returned.
  LoadOptions DriverLoadOptions() const { return load_options_; }
  [[nodiscard]] EFI_STATUS DriverStarted() { return platform_->DriverStarted(); }
  const PlatformServices& Platform() const { return *platform_; }

  // The present handle on the path: a device, a display or a controller node; null when none.
  EFI_HANDLE HandleAt(const std::vector<uint8_t>& path) const;
  EFI_HANDLE HandleAt(std::string_view path_text) const;
  // The handles that offer a text protocol, in creation order: what a boot manager connects.
  std::vector<EFI_HANDLE> ConsoleHandles() const;
  // The board's name for a handle: its device's or display's name, or empty.
  std::string DeviceName(EFI_HANDLE handle) const;
  // The name of one of the board's own drivers ("graphics driver") by its binding handle, or empty.
  std::string DriverName(EFI_HANDLE agent) const;
  // The text devices the board declares that are not present (not yet plugged in, or removed).
  std::vector<const DeviceDescription*> AbsentTextDevices() const;
  // The firmware's console and the platform's display switch; null when the board has none.
  const SystemConsole* Console() const { return equipment_.console.get(); }
  const DisplaySwitch* DisplaySwitchModule() const { return equipment_.display_switch.get(); }

  std::vector<EventResult> Run(const ScriptEvent& event);

 private:
  struct Models {
    std::unique_ptr<Controller> controller;
    std::unique_ptr<ConsoleDevice> console;
    std::unique_ptr<PciGraphicsController> graphics;
  };

  void Attach(size_t device);
  void AttachText(size_t device, const TextDevice& text);
  void AttachGraphics(size_t device, const PciGraphics& graphics);
  void AddChildren(PciGraphicsController& graphics, const std::vector<GraphicsChild>& children, EFI_HANDLE parent,
                   std::vector<EFI_HANDLE>& console_displays);
  ModelDriver& DriverNamed(const std::string& name);
  size_t DeviceAt(const std::vector<uint8_t>& path) const;
  EventResult Remove(size_t device);
  EventResult Connect(EFI_HANDLE handle, bool recursive);

  Firmware& firmware_;
  BoardDescription description_;
  std::unique_ptr<PlatformServices> platform_;
  LoadOptions load_options_;
  std::vector<Models> models_;  // one per device of the description
  std::map<std::vector<uint8_t>, EFI_HANDLE> present_;
  std::map<std::vector<uint8_t>, std::string> names_;            // of devices and graphics children, by path
  std::map<std::string, std::unique_ptr<ModelDriver>> drivers_;  // the other drivers, by name
  std::vector<std::unique_ptr<GraphicsConsole>> graphics_consoles_;
  BoardEquipment equipment_;
};

}  // namespace sim
