// [[event]]: what happens after the driver's entry, in order.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "sim/pi/platform_services.h"

namespace sim {

struct BoardSection;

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

extern const BoardSection kScriptSection;

}  // namespace sim
