// [console_variables.NAME]: the console variables as the platform left them in NVRAM, by device
// path or, to reproduce a broken variable, byte for byte. They are written once the platform's
// services are there; the report shows all six as the run left them.
#include "sim/board/console_variables_section.h"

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
    firmware.SetVariable(variable.name, EFI_GLOBAL_VARIABLE, variable.attributes, variable.data);
}

// The six variables as NVRAM holds them at the end, as device paths where they are well formed.
Json VariablesPart(const RunView& run, const ReportOptions&) {
  Json variables = Json::array();
  for (std::u16string_view name : kNames) {
    std::optional<Variable> variable = run.Firmware().GetVariable(std::u16string(name), EFI_GLOBAL_VARIABLE);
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

constexpr ReportPart kReport[] = {{"console_variables", "console_devices", VariablesPart, ShowVariables}};

}  // namespace

constinit const BoardSection kConsoleVariablesSection = {"console_variables", Read, nullptr, Attach, kReport};

}  // namespace sim
