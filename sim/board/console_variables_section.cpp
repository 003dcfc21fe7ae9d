// [console_variables.NAME]: the console variables as the platform left them in NVRAM, by device
// path or, to reproduce a broken variable, byte for byte. They are written once the platform's
// services are there; the report shows all six as the run left them.
#include "sim/board/console_variables_section.h"

#include <algorithm>
#include <optional>

#include "shared_values.h"
#include "sim/board/run_view.h"
#include "sim/board/sections.h"
#include "sim/text/device_path_text.h"
#include "sim/text/device_path_values.h"
#include "sim/text/hex_text.h"
#include "sim/text/utf8.h"

namespace sim {

namespace {

// Non-volatile, boot and runtime access: as a boot manager writes the console variables.
constexpr UINT32 kDefaultAttributes = 0x7;

constexpr std::u16string_view kNames[] = {u"ConIn", u"ConOut", u"ErrOut", u"ConInDev", u"ConOutDev", u"ErrOutDev"};

std::optional<std::vector<uint8_t>> ReadPaths(TableReader& variable, const toml::array& paths) {
  std::vector<StringValue> instances = StringsIn(variable.File(), paths, "\"paths\"");
  bool parsed = true;
  std::string joined;
  for (size_t i = 0; i < instances.size(); ++i) {
    ParsedDevicePath instance = TryParseDevicePath(instances[i].text);
    if (!instance.ok()) {
      variable.File().Error(instances[i].where, "not a device path: " + instance.error);
      parsed = false;
    }
    joined += (i == 0 ? "" : ",") + instances[i].text;
  }
  if (!parsed) return std::nullopt;
  // Each instance parsed alone, so the list parses as a whole.
  return ParseDevicePath(joined);
}

void ReadVariable(const toml::node& value, std::u16string_view name, BoardFileReader& file, BoardDescription& board) {
  const toml::table* table = SectionTable(file, value, Utf8(name));
  if (table == nullptr) return;
  TableReader variable(file, *table, "[console_variables." + Utf8(name) + "]");
  UINT32 attributes = variable.Uint32("attributes").value_or(kDefaultAttributes);
  const toml::array* paths = variable.Array("paths");
  const bool has_hex = variable.Value("hex") != nullptr;
  if ((paths != nullptr) == has_hex) {
    bool both = paths != nullptr;
    file.Error(both ? variable.Where("hex") : table->source(),
               variable.Context() + (both ? " has both" : " needs one of") + " \"paths\" and \"hex\"");
    return;
  }
  std::optional<std::vector<uint8_t>> data = paths ? ReadPaths(variable, *paths) : variable.Hex("hex");
  if (data) board.console_variables.push_back({std::u16string(name), attributes, std::move(*data)});
}

void Read(const toml::node& value, BoardFileReader& file, BoardDescription& board) {
  const toml::table* table = SectionTable(file, value, "console_variables");
  if (table == nullptr) return;
  TableReader variables(file, *table, "[console_variables]");
  for (std::u16string_view name : kNames)
    if (const toml::node* variable = variables.Value(Utf8(name))) ReadVariable(*variable, name, file, board);
}

void Attach(const BoardDescription& board, Firmware& firmware, BoardEquipment&) {
  for (const ConsoleVariableDescription& variable : board.console_variables)
    firmware.SetVariable(variable.name, shared_values::EFI_GLOBAL_VARIABLE, variable.attributes, variable.data);
}

// The six variables as NVRAM holds them at the end, as device paths where they are well formed.
Json VariablesPart(const RunView& run, const ReportOptions&) {
  Json variables = Json::array();
  for (std::u16string_view name : kNames) {
    std::optional<Variable> variable =
        run.Firmware().GetVariable(std::u16string(name), shared_values::EFI_GLOBAL_VARIABLE);
    Json entry = {{"name", Utf8(name)}, {"present", variable.has_value()}};
    if (variable) {
      entry["attributes"] = HexNumber(variable->attributes);
      entry["size"] = variable->data.size();
      std::string problem = DevicePathProblem(variable->data);
      if (problem.empty()) {
        entry["paths"] = DevicePathInstanceTexts(variable->data);
      } else {
        entry["malformed"] = problem;
        entry["hex"] = dp_text::HexData(variable->data);
      }
    }
    variables.push_back(entry);
  }
  return variables;
}

void ShowVariables(const Json& variables, const Json&, ReportText& text) {
  std::string& out = text.body;
  TextSection(out, "Console variables");
  const std::string indent(29, ' ');
  for (const Json& variable : variables) {
    out += "  " + Padded(Text(variable["name"]), 11);
    if (!variable["present"].get<bool>()) {
      out += "absent\n";
      continue;
    }
    out += Padded(Text(variable["attributes"]) + ", " + std::to_string(variable["size"].get<size_t>()) + " bytes", 16);
    if (variable.contains("malformed")) {
      out += "malformed (" + Text(variable["malformed"]) + ")\n" + indent + Text(variable["hex"]) + "\n";
      continue;
    }
    if (variable["paths"].empty()) out += "(no device paths)\n";
    bool first = true;
    for (const Json& path : variable["paths"]) {
      out += (first ? "" : indent) + Text(path) + "\n";
      first = false;
    }
  }
}

// Whether a device at `path` is what the instance names: the device itself, or a controller the
// device lies under.
bool Names(const std::string& instance, const std::string& path) {
  return path == instance || path.starts_with(instance + "/");
}

// The device path nodes of a path's text; a node's own text holds no '/' outside parentheses.
std::vector<std::string> Nodes(const std::string& path) {
  std::vector<std::string> nodes(1);
  int depth = 0;
  for (char c : path) {
    depth += c == '(' ? 1 : c == ')' ? -1 : 0;
    if (c == '/' && depth == 0)
      nodes.emplace_back();
    else
      nodes.back() += c;
  }
  return nodes;
}

// The device whose path differs from the instance's in a single node: what was likely meant.
std::optional<std::string> OneNodeOff(const std::string& instance, const std::vector<std::string>& paths) {
  const std::vector<std::string> wanted = Nodes(instance);
  for (const std::string& path : paths) {
    const std::vector<std::string> nodes = Nodes(path);
    if (nodes.size() != wanted.size() || nodes.size() < 2) continue;
    size_t different = 0;
    for (size_t i = 0; i < nodes.size(); ++i) different += nodes[i] != wanted[i];
    if (different == 1) return path;
  }
  return std::nullopt;
}

// The paths of the board's devices, those plugged in later among them, and of every handle the
// run made (the children the board's drivers created).
std::vector<std::string> DevicePaths(const RunView& run) {
  std::vector<std::string> paths;
  for (const DeviceDescription& device : run.Board().Description().devices)
    paths.push_back(DevicePathToText(device.path));
  for (EFI_HANDLE handle : run.Firmware().Handles())
    if (std::string path = PathOn(run.Firmware(), handle); !path.empty()) paths.push_back(path);
  return paths;
}

// A short-form instance (a USB class or serial number) names a kind of device, not a place: no
// path of the board can be said not to match it.
bool ShortForm(const std::string& instance) {
  return instance.starts_with("UsbClass(") || instance.starts_with("UsbWwid(");
}

// An instance of ConIn, ConOut or ErrOut that names no device of the board leaves the console it
// means without a device, silently: the driver only ever compares paths.
void Warnings(const RunView& run, std::vector<std::string>& out) {
  const std::vector<std::string> paths = DevicePaths(run);
  for (const ConsoleVariableDescription& variable : run.Board().Description().console_variables) {
    if (variable.name.ends_with(u"Dev") || !DevicePathProblem(variable.data).empty()) continue;
    for (const std::string& instance : DevicePathInstanceTexts(variable.data)) {
      if (ShortForm(instance) ||
          std::any_of(paths.begin(), paths.end(), [&](const std::string& path) { return Names(instance, path); }))
        continue;
      std::string warning = Utf8(variable.name) + " names " + instance + ", which matches no device on the board";
      if (std::optional<std::string> meant = OneNodeOff(instance, paths)) warning += "; did you mean " + *meant + "?";
      out.push_back(warning);
    }
  }
}

constexpr ReportPart kReport[] = {{"console_variables", "console_devices", VariablesPart, ShowVariables}};

}  // namespace

constinit const BoardSection kConsoleVariablesSection = {"console_variables", Read, nullptr, Attach, kReport, Warnings};

}  // namespace sim
