/*
 * Gathers the traces a finished run left in its devices into one JSON object, working through
 * const references to the firmware and board. DiagnosticsReport writes the short lists itself and
 * hands the trace hub and the console to TraceHub and Screen, while Message lays out one decoded
 * trace message. A device or value that is absent becomes null instead of losing its key, so the
 * top level has the same six keys for every run.
 */
#include "sim/fwsim/diagnostics_report.h"

#include "platform/debug_code.h"
#include "sim/hardware/syst_decoder.h"
#include "sim/text/device_path_values.h"
#include "sim/text/guid_text.h"
#include "sim/text/hex_text.h"
#include "sim/text/utf8.h"

namespace fwsim {

namespace {

using Json = nlohmann::ordered_json;

Json OrNull(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

// The payload's bytes as characters: the trace hub carries bytes, not necessarily UTF-8.
std::string TextOf(const std::string& bytes) {
  // Each byte is taken as the code point of the same number, so 0xE9 becomes U+00E9. The cast
  // matters where char is signed, as such a byte would otherwise be negative. Raw bytes could not
  // be stored as they come, because the JSON library's dump throws on invalid UTF-8 by default.
  std::string text;
  for (char byte : bytes) sim::AppendUtf8(text, static_cast<unsigned char>(byte));
  return text;
}

const char* ChecksumName(sim::SysTMessage::Checksum checksum) {
  switch (checksum) {
    case sim::SysTMessage::Checksum::Good: return "good";
    case sim::SysTMessage::Checksum::Bad: return "bad";
    // Leaves the switch to share the final return, which also covers a value outside the
    // enumerators.
    case sim::SysTMessage::Checksum::None: break;
  }
  return "none";
}

Json Message(const sim::SysTMessage& message) {
  Json entry = {{"master", sim::HexNumber(message.master, 2)},
                {"channel", sim::HexNumber(message.channel, 2)},
                {"header", OrNull(message.header ? std::optional(sim::HexNumber(*message.header, 8)) : std::nullopt)},
                {"type", message.type},
                {"severity", message.severity},
                {"subtype", message.subtype},
                {"origin", OrNull(message.guid ? std::optional(sim::GuidText(*message.guid)) : std::nullopt)},
                {"length", message.length ? Json(*message.length) : Json(nullptr)}};
  // An entry has either "text" or "payload", so a reader must look at the type before choosing the
  // key.
  if (message.type == sim::kSysTTypeString)
    entry["text"] = TextOf(message.Text());
  else
    entry["payload"] = sim::dp_text::HexData(message.payload);
  entry["checksum"] = ChecksumName(message.checksum);
  entry["problems"] = message.problems;
  return entry;
}

Json TraceHub(const sim::TraceHub& hub) {
  Json messages = Json::array();
  for (const sim::SysTMessage& message : hub.Messages()) messages.push_back(Message(message));
  return {{"present", hub.Present()}, {"packets", hub.Packets().size()}, {"messages", messages}};
}

Json Screen(const sim::Firmware& firmware, const sim::SystemConsole& console) {
  const sim::TextOutput& text = console.Text();
  sim::TextOutput::Geometry geometry = text.CurrentGeometry();
  Json graphics = nullptr;
  if (const sim::GraphicsOutput* output = console.Graphics()) {
    const EFI_GRAPHICS_OUTPUT_MODE_INFORMATION& mode = output->CurrentMode();
    graphics = {
        {"mode", output->ModeNumber()},
        {"resolution", std::to_string(mode.HorizontalResolution) + "x" + std::to_string(mode.VerticalResolution)}};
  }
  // Blank rows are dropped from the end only, so an index in "lines" is still the screen row. With
  // text in rows 0 and 3 of 25, four lines remain and the middle two are empty strings; a blank
  // screen gives an empty array. The empty test must come first, since back() on an empty array is
  // undefined.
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

}  // namespace

Json DiagnosticsReport(const BoardRun& run) {
  const sim::Firmware& firmware = run.Firmware();
  const sim::Board& board = run.Board();

  // Two hex digits are asked for per byte written, so a one-byte and a two-byte write of the same
  // value can be told apart.
  Json post_codes = Json::array();
  for (const sim::PostCodePort::Write& write : firmware.PostCodes().Writes())
    post_codes.push_back(sim::HexNumber(write.value, static_cast<int>(2 * write.width_bytes)));
  Json cmos = Json::array();
  for (const sim::Cmos::Write& write : firmware.CmosRam().Writes()) {
    cmos.push_back({{"index", sim::HexNumber(write.index, 2)},
                    {"value", sim::HexNumber(write.value, 2)},
                    {"interrupts_masked", write.interrupts_masked}});
  }
  std::optional<sim::Variable> variable = firmware.GetVariable(DEBUG_CODE_VARIABLE_NAME, DEBUG_CODE_VARIABLE_GUID);
  // Null when the variable does not exist; a single byte is shown as a number, and data of another
  // size as a hex dump.
  Json debug_code = nullptr;
  if (variable) {
    debug_code =
        variable->data.size() == 1 ? sim::HexNumber(variable->data[0], 2) : sim::dp_text::HexData(variable->data);
  }
  // Null means the board has no such module, while an empty array means it has one that was not
  // called.
  Json display_switch = nullptr;
  if (const sim::DisplaySwitch* module = board.DisplaySwitchModule()) {
    display_switch = Json::array();
    for (const sim::DisplaySwitch::Call& call : module->Calls()) display_switch.push_back(call.on != 0 ? "on" : "off");
  }
  const sim::SystemConsole* console = board.Console();
  return {{"post_codes", post_codes},
          {"cmos", cmos},
          {"trace_hub", TraceHub(firmware.Trace())},
          {"debug_code", debug_code},
          {"display_switch", display_switch},
          {"screen", console == nullptr ? Json(nullptr) : Screen(firmware, *console)}};
}

}  // namespace fwsim
