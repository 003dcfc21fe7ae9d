// [diagnostics]: what a technician's view of the boot meets on the board: the chipset's trace
// hub, the on-screen debug code (the HOB of a platform that has the display, the variable as
// earlier firmware of this boot left it, the platform's display switch) and, in
// [diagnostics.console], the firmware's console with its text and graphics modes.
#include "sim/board/diagnostics_section.h"

#include <charconv>

#include "platform/debug_code.h"

#include "sim/board/sections.h"
#include "sim/core/set_up_error.h"

namespace sim {

namespace {

constexpr char kUnsupportedMode[] = "unsupported";
// Volatile, as the debug code display keeps it.
constexpr UINT32 kDebugCodeAttributes = EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;

struct Size {
  uint32_t width;
  uint32_t height;
};

// "1024x768" or "128x40": two numbers above 0, the width first.
std::optional<Size> ParseSize(const std::string& text) {
  Size size{};
  const char* end = text.data() + text.size();
  auto [after_width, width_error] = std::from_chars(text.data(), end, size.width);
  if (width_error != std::errc() || after_width == end || *after_width != 'x') return std::nullopt;
  auto [after_height, height_error] = std::from_chars(after_width + 1, end, size.height);
  if (height_error != std::errc() || after_height != end || size.width == 0 || size.height == 0) return std::nullopt;
  return size;
}

// The modes the array lists, in order: sizes, and for text modes also "unsupported" (a mode
// number the console answers EFI_UNSUPPORTED for); nullopt after an error.
std::optional<std::vector<std::optional<Size>>> ReadModes(TableReader& console, std::string_view key,
                                                          const toml::array& array, bool text) {
  std::vector<std::optional<Size>> modes;
  bool valid = true;
  for (const StringValue& mode : StringsIn(console.File(), array, "\"" + std::string(key) + "\"")) {
    std::optional<Size> size = ParseSize(mode.text);
    if (size || (text && mode.text == kUnsupportedMode)) {
      modes.push_back(size);
      continue;
    }
    console.File().Error(mode.where, std::string("a ") +
                                         (text ? "text mode is columns x rows (\"128x40\") or \"unsupported\""
                                               : "graphics mode is width x height (\"1024x768\")") +
                                         ", not \"" + mode.text + "\"");
    valid = false;
  }
  if (!valid) return std::nullopt;
  if (modes.empty()) {
    console.Error(key, "\"" + std::string(key) + "\" needs at least one mode");
    return std::nullopt;
  }
  return modes;
}

std::optional<std::vector<TextOutput::TextMode>> ReadTextModes(TableReader& console, const toml::array& array) {
  std::optional<std::vector<std::optional<Size>>> modes = ReadModes(console, "text_modes", array, true);
  if (!modes) return std::nullopt;
  const TextOutput::Geometry standard = *TextOutput::StandardModes().front();
  const std::optional<Size>& first = modes->front();
  if (!first || first->width != standard.columns || first->height != standard.rows) {
    console.Error("text_modes", "text mode 0 of every console is \"80x25\"");
    return std::nullopt;
  }
  std::vector<TextOutput::TextMode> text;
  for (const std::optional<Size>& mode : *modes)
    text.push_back(mode ? TextOutput::TextMode(TextOutput::Geometry{mode->width, mode->height}) : std::nullopt);
  return text;
}

std::optional<std::vector<Resolution>> ReadGraphicsModes(TableReader& console, const toml::array& array) {
  std::optional<std::vector<std::optional<Size>>> modes = ReadModes(console, "graphics_modes", array, false);
  if (!modes) return std::nullopt;
  std::vector<Resolution> graphics;
  for (const std::optional<Size>& mode : *modes) graphics.push_back({mode->width, mode->height});
  return graphics;
}

void ReadConsole(const toml::node& value, BoardFileReader& file, DiagnosticsDescription& diagnostics) {
  const toml::table* table = SectionTable(file, value, "console");
  if (table == nullptr) return;
  TableReader console(file, *table, "[diagnostics.console]");
  ConsoleModes modes;
  bool valid = true;
  if (const toml::array* text = console.Array("text_modes")) {
    std::optional<std::vector<TextOutput::TextMode>> read = ReadTextModes(console, *text);
    valid = read.has_value();
    if (read) modes.text = std::move(*read);
  }
  if (const toml::array* graphics = console.Array("graphics_modes")) {
    std::optional<std::vector<Resolution>> read = ReadGraphicsModes(console, *graphics);
    valid = valid && read.has_value();
    if (read) modes.graphics = std::move(*read);
  }
  if (std::optional<uint32_t> mode = console.Uint32("text_mode")) {
    if (*mode < modes.text.size() && modes.text[*mode]) {
      modes.text_mode = *mode;
    } else {
      console.Error("text_mode", "the console has no text mode " + std::to_string(*mode));
      valid = false;
    }
  }
  if (std::optional<uint32_t> mode = console.Uint32("graphics_mode")) {
    if (*mode < modes.graphics.size()) {
      modes.graphics_mode = *mode;
    } else {
      console.Error("graphics_mode", "the console has no graphics mode " + std::to_string(*mode));
      valid = false;
    }
  }
  if (valid) diagnostics.console = std::move(modes);
}

void Read(const toml::node& value, BoardFileReader& file, BoardDescription& board) {
  const toml::table* table = SectionTable(file, value, "diagnostics");
  if (table == nullptr) return;
  TableReader section(file, *table, "[diagnostics]");
  DiagnosticsDescription& diagnostics = board.diagnostics;
  diagnostics.trace_hub = section.Bool("trace_hub").value_or(false);
  diagnostics.debug_code_hob = section.Bool("debug_code_hob").value_or(false);
  diagnostics.display_switch = section.Bool("display_switch").value_or(false);
  if (std::optional<uint32_t> setting = section.Uint32("debug_code")) {
    if (*setting <= 0xFF)
      diagnostics.debug_code = static_cast<UINT8>(*setting);
    else
      section.Error("debug_code", "\"debug_code\" is the variable's one byte, from 0 to 0xFF");
  }
  if (const toml::node* console = section.Value("console")) ReadConsole(*console, file, diagnostics);
}

// A platform with the on-screen debug code says so with a HOB of its own.
void Configure(const BoardDescription& board, BoardSetUp& setup) {
  if (!board.diagnostics.debug_code_hob) return;
  std::optional<std::vector<PlatformServicesConfig::GuidHob>>& hobs = setup.platform.hob_list;
  (hobs ? *hobs : hobs.emplace()).push_back({DEBUG_CODE_HOB_GUID, {}});
}

// The console comes first, as the console multiplexer starts before the bus drivers: its text and
// graphics outputs are the ones the firmware finds first.
void Attach(const BoardDescription& board, Firmware& firmware, BoardEquipment& equipment) {
  const DiagnosticsDescription& diagnostics = board.diagnostics;
  if (diagnostics.console) equipment.console = std::make_unique<SystemConsole>(firmware, *diagnostics.console);
  firmware.Trace().SetPresent(diagnostics.trace_hub);
  if (diagnostics.debug_code)
    firmware.SetVariable(DEBUG_CODE_VARIABLE_NAME, DEBUG_CODE_VARIABLE_GUID, kDebugCodeAttributes,
                         {*diagnostics.debug_code});
  if (diagnostics.display_switch) {
    equipment.display_switch = std::make_unique<DisplaySwitch>();
    RequireSetUp(equipment.display_switch->Install(firmware), "the display switch cannot be installed");
  }
}

}  // namespace

constinit const BoardSection kDiagnosticsSection = {"diagnostics", Read, Configure, Attach};

}  // namespace sim
