// [diagnostics]: what a technician's view of the boot meets on the board: the chipset's trace
// hub, the on-screen debug code (the HOB of a platform that has the display, the variable as
// earlier firmware of this boot left it, the platform's display switch) and, in
// [diagnostics.console], the firmware's console with its text and graphics modes. The HOB joins
// the platform's; the rest is set up on the firmware, the console first; the report shows what
// a technician would have seen of the run.
#include "sim/board/diagnostics_section.h"

#include <charconv>

#include "shared_values.h"
#include "sim/board/run_view.h"
#include "sim/board/sections.h"
#include "sim/core/set_up_error.h"
#include "sim/hardware/syst_decoder.h"
#include "sim/text/device_path_values.h"
#include "sim/text/guid_text.h"
#include "sim/text/hex_text.h"
#include "sim/text/utf8.h"

namespace sim {

namespace {

constexpr char kUnsupportedMode[] = "unsupported";
// The variable that turns the on-screen debug code on, volatile as the display keeps it.
constexpr const shared_values::Variable& kDebugCode = shared_values::DebugCodeVariable;

struct Size {
  uint32_t width;
  uint32_t height;
};

// "1024x768" or "128x40": two numbers above 0, the width first.
std::optional<Size> ParseSize(const std::string& text) {
  Size size{};
  const char* end = text.data() + text.size();
  // from_chars accepts neither leading spaces nor a sign, and fails on a number beyond 32 bits.
  // For "1024x768" it stores 1024 and stops at the "x"; the second call must then consume the rest
  // up to the end, so "80x25 " is refused.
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
  // An empty element stands for an "unsupported" mode, whereas an empty result of the whole
  // function means an error was reported.
  std::vector<std::optional<Size>> modes;
  bool valid = true;
  for (const StringValue& mode : StringsIn(console.File(), array, "\"" + std::string(key) + "\"")) {
    std::optional<Size> size = ParseSize(mode.text);
    // With `text` false only a size gets through, so a list of graphics modes has no empty
    // elements.
    if (size || (text && mode.text == kUnsupportedMode)) {
      modes.push_back(size);
      continue;
    }
    console.File().Error(mode.where, std::string("a ") +
                                         (text ? "text mode is columns x rows (\"128x40\") or \"unsupported\""
                                               : "graphics mode is width x height (\"1024x768\")") +
                                         ", not \"" + mode.text + "\"");
    // The loop goes on, so that every bad entry is reported in one run.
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
  // The list's first entry is mode 0, so "unsupported" is refused there as well as any size but
  // the standard one.
  if (!first || first->width != standard.columns || first->height != standard.rows) {
    console.Error("text_modes", "text mode 0 of every console is \"80x25\"");
    return std::nullopt;
  }
  std::vector<TextOutput::TextMode> text;
  // A mode's number is its position in the list, so unsupported modes keep their place: in
  // ["80x25", "unsupported", "100x31"] the last one is mode 2.
  for (const std::optional<Size>& mode : *modes)
    text.push_back(mode ? TextOutput::TextMode(TextOutput::Geometry{mode->width, mode->height}) : std::nullopt);
  return text;
}

std::optional<std::vector<Resolution>> ReadGraphicsModes(TableReader& console, const toml::array& array) {
  std::optional<std::vector<std::optional<Size>>> modes = ReadModes(console, "graphics_modes", array, false);
  if (!modes) return std::nullopt;
  std::vector<Resolution> graphics;
  // Each element can be dereferenced unchecked because ReadModes was called with `text` false.
  for (const std::optional<Size>& mode : *modes) graphics.push_back({mode->width, mode->height});
  return graphics;
}

void ReadConsole(const toml::node& value, BoardFileReader& file, DiagnosticsDescription& diagnostics) {
  const toml::table* table = SectionTable(file, value, "console");
  if (table == nullptr) return;
  TableReader console(file, *table, "[diagnostics.console]");
  // Everything is gathered in this local copy first. A key the table leaves out keeps the value
  // ConsoleModes starts with.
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
    // Checked after the lists are read, since the number refers to the list given in the same
    // table. With the text modes "80x25", "unsupported" and "100x31", 2 is accepted, 1 is refused
    // because that mode is empty, and 3 because it is past the end.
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
  // All or nothing: after any error above, the console keeps its earlier description rather than a
  // half-read one.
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
  (hobs ? *hobs : hobs.emplace()).push_back({shared_values::DebugCodeHobGuid, {}});
}

// The console comes first, as the console multiplexer starts before the bus drivers: its text and
// graphics outputs are the ones the firmware finds first.
void Attach(const BoardDescription& board, Firmware& firmware, BoardEquipment& equipment) {
  const DiagnosticsDescription& diagnostics = board.diagnostics;
  if (diagnostics.console) equipment.console = std::make_unique<SystemConsole>(firmware, *diagnostics.console);
  firmware.Trace().SetPresent(diagnostics.trace_hub);
  if (diagnostics.debug_code)
    firmware.SetVariable(kDebugCode.name, *kDebugCode.vendor, kDebugCode.attributes, {*diagnostics.debug_code});
  if (diagnostics.display_switch) {
    equipment.display_switch = std::make_unique<DisplaySwitch>();
    RequireSetUp(equipment.display_switch->Install(firmware), "the display switch cannot be installed");
  }
}

Json OptionalText(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

// The payload's bytes as characters: the trace hub carries bytes, not necessarily UTF-8.
std::string TextOf(const std::string& bytes) {
  std::string text;
  for (char byte : bytes) AppendUtf8(text, static_cast<unsigned char>(byte));
  return text;
}

const char* ChecksumName(SysTMessage::Checksum checksum) {
  switch (checksum) {
    case SysTMessage::Checksum::Good: return "good";
    case SysTMessage::Checksum::Bad: return "bad";
    case SysTMessage::Checksum::None: break;
  }
  return "none";
}

Json MessageEntry(const SysTMessage& message) {
  Json entry = {{"master", HexNumber(message.master, 2)},
                {"channel", HexNumber(message.channel, 2)},
                {"header", OptionalText(message.header ? std::optional(HexNumber(*message.header, 8)) : std::nullopt)},
                {"type", message.type},
                {"severity", message.severity},
                {"subtype", message.subtype},
                {"origin", OptionalText(message.guid ? std::optional(GuidText(*message.guid)) : std::nullopt)},
                {"length", message.length ? Json(*message.length) : Json(nullptr)}};
  if (message.type == kSysTTypeString)
    entry["text"] = TextOf(message.Text());
  else
    entry["payload"] = dp_text::HexData(message.payload);
  entry["checksum"] = ChecksumName(message.checksum);
  entry["problems"] = message.problems;
  return entry;
}

Json TraceHubEntry(const TraceHub& hub) {
  Json messages = Json::array();
  for (const SysTMessage& message : hub.Messages()) messages.push_back(MessageEntry(message));
  return {{"present", hub.Present()}, {"packets", hub.Packets().size()}, {"messages", messages}};
}

Json ScreenEntry(const Firmware& firmware, const SystemConsole& console) {
  const TextOutput& text = console.Text();
  TextOutput::Geometry geometry = text.CurrentGeometry();
  Json graphics = nullptr;
  if (const GraphicsOutput* output = console.Graphics()) {
    const EFI_GRAPHICS_OUTPUT_MODE_INFORMATION& mode = output->CurrentMode();
    graphics = {
        {"mode", output->ModeNumber()},
        {"resolution", std::to_string(mode.HorizontalResolution) + "x" + std::to_string(mode.VerticalResolution)}};
  }
  Json lines = Json::array();
  for (UINTN row = 0; row < geometry.rows; ++row) lines.push_back(text.Line(row));
  while (!lines.empty() && lines.back().get<std::string>().empty()) lines.erase(lines.end() - 1);
  return {{"handle", firmware.HandleName(console.Handle())},
          {"text_mode", text.Mode().Mode},
          {"columns", geometry.columns},
          {"rows", geometry.rows},
          {"graphics", graphics},
          {"cursor",
           {{"column", text.Mode().CursorColumn},
            {"row", text.Mode().CursorRow},
            {"visible", text.Mode().CursorVisible != 0}}},
          {"lines", lines}};
}

// The post code port's writes, the CMOS writes through the index/data pair, the trace hub's
// decoded messages, the debug code variable, the display switch's calls and the console's screen
// as the run left it: what a technician would have seen of the run.
Json DiagnosticsPart(const RunView& run, const ReportOptions&) {
  const Firmware& firmware = run.Firmware();
  const Board& board = run.Board();

  Json post_codes = Json::array();
  for (const PostCodePort::Write& write : firmware.PostCodes().Writes())
    post_codes.push_back(HexNumber(write.value, static_cast<int>(2 * write.width_bytes)));
  Json cmos = Json::array();
  for (const Cmos::Write& write : firmware.CmosRam().Writes()) {
    cmos.push_back({{"index", HexNumber(write.index, 2)},
                    {"value", HexNumber(write.value, 2)},
                    {"interrupts_masked", write.interrupts_masked}});
  }
  std::optional<Variable> variable = firmware.GetVariable(kDebugCode.name, *kDebugCode.vendor);
  Json debug_code = nullptr;
  if (variable) {
    debug_code = variable->data.size() == 1 ? HexNumber(variable->data[0], 2) : dp_text::HexData(variable->data);
  }
  Json display_switch = nullptr;
  if (const DisplaySwitch* module = board.DisplaySwitchModule()) {
    display_switch = Json::array();
    for (const DisplaySwitch::Call& call : module->Calls()) display_switch.push_back(call.on != 0 ? "on" : "off");
  }
  const SystemConsole* console = board.Console();
  return {{"post_codes", post_codes},
          {"cmos", cmos},
          {"trace_hub", TraceHubEntry(firmware.Trace())},
          {"debug_code", debug_code},
          {"display_switch", display_switch},
          {"screen", console == nullptr ? Json(nullptr) : ScreenEntry(firmware, *console)}};
}

// Control characters of a message's text spelled out, so that one message stays one line.
std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      case '"': out += "\\\""; break;
      default: out += c;
    }
  }
  return out;
}

std::string Joined(const Json& values, const char* separator) {
  std::string text;
  for (const Json& value : values) text += (text.empty() ? "" : separator) + Text(value);
  return text;
}

void ShowTraceHub(std::string& out, const Json& hub) {
  const Json& messages = hub["messages"];
  if (!hub["present"].get<bool>()) {
    out += "  trace hub: off\n";
    return;
  }
  out += "  trace hub: " + std::to_string(hub["packets"].get<size_t>()) + " packets, " +
         std::to_string(messages.size()) + (messages.size() == 1 ? " message\n" : " messages\n");
  for (const Json& message : messages) {
    std::string line = "    " + Text(message["master"]) + "/" + Text(message["channel"]) + " severity " +
                       std::to_string(message["severity"].get<unsigned>()) + ": ";
    line += message.contains("text")
                ? "\"" + Escaped(Text(message["text"])) + "\""
                : "type " + std::to_string(message["type"].get<unsigned>()) + " " + Text(message["payload"]);
    if (message["checksum"] != "none") line += ", checksum " + Text(message["checksum"]);
    for (const Json& problem : message["problems"]) line += "; " + Text(problem);
    out += line + "\n";
  }
}

void ShowScreen(std::string& out, const Json& screen) {
  if (screen.is_null()) {
    out += "  console: none\n";
    return;
  }
  size_t columns = screen["columns"].get<size_t>();
  const Json& cursor = screen["cursor"];
  out += "  console " + Text(screen["handle"]) + ": text mode " + std::to_string(screen["text_mode"].get<int>()) +
         " (" + std::to_string(columns) + "x" + std::to_string(screen["rows"].get<size_t>()) + ")";
  if (!screen["graphics"].is_null())
    out += ", graphics mode " + std::to_string(screen["graphics"]["mode"].get<unsigned>()) + " (" +
           Text(screen["graphics"]["resolution"]) + ")";
  out += ", cursor " + std::string(cursor["visible"].get<bool>() ? "shown" : "hidden") + " at column " +
         std::to_string(cursor["column"].get<int>()) + ", row " + std::to_string(cursor["row"].get<int>()) + "\n";
  // The screen's own width, so that text at the right edge shows as such.
  std::string edge = "    +" + std::string(columns, '-') + "+\n";
  out += edge;
  for (const Json& line : screen["lines"]) out += "    |" + Padded(Text(line), columns) + "|\n";
  out += edge;
}

void ShowDiagnostics(const Json& diagnostics, const Json&, ReportText& text) {
  std::string& out = text.body;
  TextSection(out, "Diagnostics");
  const Json& post_codes = diagnostics["post_codes"];
  out += "  post codes: " + (post_codes.empty() ? "none" : Joined(post_codes, " ")) + "\n";
  std::string cmos;
  for (const Json& write : diagnostics["cmos"]) {
    cmos += (cmos.empty() ? "" : ", ") + Text(write["index"]) + " = " + Text(write["value"]);
    if (!write["interrupts_masked"].get<bool>()) cmos += " (interrupts not masked)";
  }
  out += "  CMOS writes: " + (cmos.empty() ? "none" : cmos) + "\n";
  ShowTraceHub(out, diagnostics["trace_hub"]);
  const Json& debug_code = diagnostics["debug_code"];
  out += "  debug code variable: " + (debug_code.is_null() ? "absent" : Text(debug_code)) + "\n";
  if (!diagnostics["display_switch"].is_null()) {
    const Json& calls = diagnostics["display_switch"];
    out += "  display switch: " + (calls.empty() ? "not called" : Joined(calls, ", ")) + "\n";
  }
  ShowScreen(out, diagnostics["screen"]);
}

constexpr ReportPart kReport[] = {{"diagnostics", "boot_script", DiagnosticsPart, ShowDiagnostics}};

}  // namespace

constinit const BoardSection kDiagnosticsSection = {"diagnostics", Read, Configure, Attach, kReport};

}  // namespace sim
