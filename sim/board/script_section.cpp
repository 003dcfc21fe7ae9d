// [[event]]: what happens after the driver's entry, in order: a boot manager connecting
// everything, single devices connected and disconnected, devices unplugged and plugged in, the
// interface of another module arriving, the driver unloaded, the platform's ready-to-lock signal,
// and the end of the boot: ExitBootServices, or a legacy boot. Each event that names a device or
// an interface is checked against the board and against the events before it: a device is
// removed only while present, plugged in only while absent; an interface arrives once, so it is
// set up to arrive later; nothing comes after the boot has ended. The report shows the run step
// by step.
#include "sim/board/script_section.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "sim/board/run_view.h"
#include "sim/board/sections.h"
#include "sim/text/device_path_text.h"
#include "sim/text/status_text.h"

namespace sim {

namespace {

using Need = TableReader::Need;

constexpr Choice<ScriptAction> kActions[] = {
    {"connect_all", ScriptAction::ConnectAll},
    {"connect", ScriptAction::Connect},
    {"disconnect", ScriptAction::Disconnect},
    {"remove", ScriptAction::Remove},
    {"add", ScriptAction::Add},
    {"unload", ScriptAction::Unload},
    {"install", ScriptAction::Install},
    {"ready_to_lock", ScriptAction::ReadyToLock},
    {"exit_boot_services", ScriptAction::ExitBootServices},
    {"legacy_boot", ScriptAction::LegacyBoot},
};

// The interfaces an event installs, named as the platform's rows name them.
constexpr size_t kScriptedModules = std::ranges::count_if(PlatformServices::kModules, &PlatformModule::scripted);
struct ModuleChoices {
  Choice<ModuleInterface> choices[kScriptedModules];
};
constexpr ModuleChoices kModuleInterfaces = [] {
  ModuleChoices scripted{};
  size_t next = 0;
  for (const PlatformModule& module : PlatformServices::kModules)
    if (module.scripted) scripted.choices[next++] = {module.name, module.id};
  return scripted;
}();

// "plugged in": what the event does to its device, for messages.
const char* Done(ScriptAction action) {
  switch (action) {
    case ScriptAction::Connect: return "connected";
    case ScriptAction::Disconnect: return "disconnected";
    case ScriptAction::Remove: return "removed";
    case ScriptAction::Add: return "plugged in";
    case ScriptAction::ConnectAll:
    case ScriptAction::Unload:
    case ScriptAction::Install:
    case ScriptAction::ReadyToLock:
    case ScriptAction::ExitBootServices:
    case ScriptAction::LegacyBoot: break;
  }
  return "";
}

// What an event may name: every device, and every display and controller node, which belong to
// their graphics controller.
struct Target {
  size_t device;
  // False for a child node, which can be connected and disconnected but not plugged in or removed.
  bool whole_device;
};

void AddChildTargets(const std::vector<GraphicsChild>& children, size_t device,
                     std::map<std::vector<uint8_t>, Target>& targets) {
  for (const GraphicsChild& child : children) {
    // A child carries its controller's index: if device 2 has a display, the display's path maps
    // to {2, false}, and the display counts as present while device 2 is.
    targets.emplace(child.path, Target{device, false});
    AddChildTargets(child.children, device, targets);
  }
}

std::map<std::vector<uint8_t>, Target> TargetsOf(const BoardDescription& board) {
  std::map<std::vector<uint8_t>, Target> targets;
  for (size_t i = 0; i < board.devices.size(); ++i) {
    // The keys are binary paths, and emplace keeps the first target when two paths are equal.
    targets.emplace(board.devices[i].path, Target{i, true});
    if (const auto* graphics = std::get_if<PciGraphics>(&board.devices[i].model))
      AddChildTargets(graphics->children, i, targets);
  }
  return targets;
}

class ScriptChecker {
 public:
  ScriptChecker(BoardFileReader& file, BoardDescription& board)
      : file_(file), board_(board), targets_(TargetsOf(board)) {
    for (const DeviceDescription& device : board.devices)
      present_.push_back(device.attached_known ? std::optional<bool>(device.attached) : std::nullopt);
  }

  void Read(const toml::table& table) {
    TableReader event(file_, table, "[[event]]");
    std::optional<ScriptAction> action;
    if (!RefuseRuntimePhase(event)) action = event.OneOf("action", kActions, "an event", Need::Required);
    if (!action || !BootGoesOn(event, *action)) {
      event.SkipUnread();
      return;
    }
    event.SetContext("a " + std::string(ScriptActionName(*action)) + " [[event]]");
    ScriptEvent script_event;
    script_event.action = *action;
    if (*action == ScriptAction::Install) {
      if (ReadInterface(event, script_event)) board_.script.push_back(std::move(script_event));
      return;
    }
    bool names_device = *action == ScriptAction::Connect || *action == ScriptAction::Disconnect ||
                        *action == ScriptAction::Remove || *action == ScriptAction::Add;
    if (*action == ScriptAction::Connect) script_event.recursive = event.Bool("recursive").value_or(false);
    if (names_device && !ReadTarget(event, script_event)) return;
    board_.script.push_back(std::move(script_event));
  }

 private:
  // The interface arrives after the driver, once: not when the platform has it from the start.
  bool ReadInterface(TableReader& event, ScriptEvent& script_event) {
    std::optional<ModuleInterface> module =
        event.OneOf("interface", kModuleInterfaces.choices, "an interface of another module", Need::Required);
    if (!module) return false;
    script_event.module = *module;
    std::string name(ModuleInterfaceName(*module));
    if (board_.platform.services.ArrivalOf(*module) == Arrival::BeforeDriver) {
      event.Error("interface", "\"" + name + "\" is there before the driver ([platform] " + name +
                                   " = \"present\"), so no event installs it");
      return false;
    }
    if (!installed_.insert(*module).second) {
      event.Error("interface", "\"" + name + "\" is installed by an earlier event already");
      return false;
    }
    return true;
  }

  // The runtime phase begins as the boot ends, where PI begins it, and not at a moment of its
  // own: a board that still asks for that is told what it means now.
  bool RefuseRuntimePhase(TableReader& event) {
    const toml::node* action = event.Value("action");
    if (action == nullptr || action->value<std::string>() != "runtime_phase") return false;
    const toml::node* signal = event.Value("signal");
    const bool legacy = signal != nullptr && signal->value<std::string>() == "legacy_boot";
    event.Error("action", std::string("\"runtime_phase\" is no event: the runtime phase begins as boot services "
                                      "end; write action = \"") +
                              (legacy ? "legacy_boot" : "exit_boot_services") + "\" instead");
    return true;
  }

  // Boot services are gone once the boot has ended, and every event needs them.
  bool BootGoesOn(TableReader& event, ScriptAction action) {
    if (boot_ended_by_) {
      event.Error("action", "boot services have ended at the " + std::string(ScriptActionName(*boot_ended_by_)) +
                                " [[event]] before this one, and no event comes after that");
      return false;
    }
    if (action == ScriptAction::ExitBootServices || action == ScriptAction::LegacyBoot) boot_ended_by_ = action;
    return true;
  }

  bool ReadTarget(TableReader& event, ScriptEvent& script_event) {
    std::optional<std::string> text = event.String("path", Need::Required);
    if (!text) return false;
    ParsedDevicePath path = TryParseDevicePath(*text);
    if (!path.ok()) {
      event.Error("path", "not a device path: " + path.error);
      return false;
    }
    auto target = targets_.find(path.bytes);
    if (target == targets_.end()) {
      event.Error("path", "no device of the board is on the path \"" + *text + "\"");
      return false;
    }
    script_event.path_text = *text;
    script_event.path = std::move(path.bytes);

    const Target& device = target->second;
    bool plugging = script_event.action == ScriptAction::Add || script_event.action == ScriptAction::Remove;
    if (plugging &&
        (!device.whole_device || !std::holds_alternative<TextDevice>(board_.devices[device.device].model))) {
      event.Error("path", "only text devices are plugged in and removed, and \"" + *text + "\" is not one");
      return false;
    }
    // A device whose "attached" could not be read may be either until an event says.
    bool present = present_[device.device].value_or(script_event.action != ScriptAction::Add);
    if (script_event.action == ScriptAction::Add ? present : !present) {
      event.Error("path", "the device on \"" + *text + "\" is " + (present ? "present" : "absent") +
                              " at this point of the script, so it cannot be " + Done(script_event.action));
      return false;
    }
    if (plugging) present_[device.device] = script_event.action == ScriptAction::Add;
    return true;
  }

  BoardFileReader& file_;
  BoardDescription& board_;
  std::map<std::vector<uint8_t>, Target> targets_;
  std::vector<std::optional<bool>> present_;
  std::set<ModuleInterface> installed_;
  std::optional<ScriptAction> boot_ended_by_;
};

}  // namespace

std::string_view ScriptActionName(ScriptAction action) { return NameOf(kActions, action); }

std::string_view ModuleInterfaceName(ModuleInterface module) { return PlatformServices::ModuleRow(module).name; }

namespace {

void Read(const toml::node& value, BoardFileReader& file, BoardDescription& board) {
  const toml::array* events = value.as_array();
  if (events == nullptr) {
    file.Error(value.source(), "\"event\" must be an array of tables, written [[event]]");
    return;
  }
  ScriptChecker checker(file, board);
  for (const toml::table* table : TablesIn(file, *events, "\"event\"")) checker.Read(*table);
}

// An interface an event installs arrives at the moment the script says, not before.
void Configure(const BoardDescription& board, BoardSetUp& setup) {
  for (const ScriptEvent& event : board.script)
    if (event.action == ScriptAction::Install) setup.platform.ArrivalOf(event.module) = Arrival::Later;
}

Json Effects(const RunView& run, const ReportOptions& options, const RunStep& step) {
  Json effects = Json::array();
  const std::vector<Effect>& entries = run.Firmware().Effects().Entries();
  for (size_t i = step.first_effect; i < step.end_effect; ++i) {
    bool pool = entries[i].kind == EffectKind::PoolAllocated || entries[i].kind == EffectKind::PoolFreed;
    if (pool && !options.pool_traffic) continue;
    effects.push_back({{"kind", EffectKindName(entries[i].kind)}, {"text", entries[i].text}});
  }
  return effects;
}

// The steps in order: what each returned and, with effects, what it did.
Json RunPart(const RunView& run, const ReportOptions& options) {
  Json steps = Json::array();
  for (const RunStep& step : run.Steps()) {
    Json entry = {{"action", step.action}};
    if (step.event != nullptr && !step.event->path_text.empty()) entry["path"] = step.event->path_text;
    if (step.event != nullptr && step.event->action == ScriptAction::Connect)
      entry["recursive"] = step.event->recursive;
    if (step.event != nullptr && step.event->action == ScriptAction::Install)
      entry["interface"] = ModuleInterfaceName(step.event->module);
    Json results = Json::array();
    for (const EventResult& result : step.results)
      results.push_back({{"handle", OrNull(result.handle)}, {"status", StatusName(result.status)}});
    entry["results"] = results;
    if (options.effects) entry["effects"] = Effects(run, options, step);
    steps.push_back(entry);
  }
  return steps;
}

// "EFI_SUCCESS on #5 #8; EFI_NOT_FOUND on #1 #2", statuses in the order they first came.
std::string Results(const Json& results) {
  std::vector<std::pair<std::string, std::string>> groups;
  for (const Json& result : results) {
    std::string status = Text(result["status"]);
    auto group = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == status; });
    if (group == groups.end()) group = groups.insert(groups.end(), {status, ""});
    if (!result["handle"].is_null()) group->second += " " + Text(result["handle"]);
  }
  std::string text;
  for (const auto& [status, handles] : groups)
    text += (text.empty() ? "" : "; ") + status + (handles.empty() ? "" : " on" + handles);
  return text;
}

void ShowRun(const Json& steps, const Json&, ReportText& text) {
  std::string& out = text.body;
  TextSection(out, "Run");
  for (const Json& step : steps) {
    std::string label = Text(step["action"]);
    if (step.contains("path")) label += " " + Text(step["path"]);
    if (step.contains("interface")) label += " " + Text(step["interface"]);
    if (step.value("recursive", false)) label += " (recursive)";
    out += "  " + label + ": " + Results(step["results"]) + "\n";
    if (!step.contains("effects")) continue;
    for (const Json& effect : step["effects"])
      out += "      " + Padded(Text(effect["kind"]), 10) + Text(effect["text"]) + "\n";
  }
}

constexpr ReportPart kReport[] = {{"run", "platform", RunPart, ShowRun}};

}  // namespace

constinit const BoardSection kScriptSection = {"event", Read, Configure, nullptr, kReport};

}  // namespace sim
