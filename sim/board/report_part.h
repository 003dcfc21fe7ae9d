// A board section's part of fwsim's report (docs/board-files.md gives the schema): a key of the
// JSON document, or of another part's object, with what goes there and how the text report
// shows it. Each part names the part it follows, so that a section's row alone says where its
// parts go; the report's own parts (the board, the driver, the handles, the pool, the faults)
// are the writer's. The text report is drawn from the document: a part that joins another's
// object is shown by that part's text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "sim/core/firmware.h"

namespace sim {

class RunView;

using Json = nlohmann::ordered_json;

struct ReportOptions {
  bool effects = false;       // each step's effects
  bool pool_traffic = false;  // and among them every pool allocation and release
  bool trace = false;         // every firmware call the driver made
};

// The text report: its heading (a line or two for the board, for each section that sums up its
// settings, and for the driver's entry), then its body of sections.
struct ReportText {
  std::string heading;
  std::string body;
};

struct ReportPart {
  std::string_view key;
  // The key it follows, among the document's keys, or `within`'s.
  std::string_view after;
  // What goes there; LeftOut() for nothing, leaving the key out.
  Json (*json)(const RunView& run, const ReportOptions& options);
  // Shows the part's value; null for a part that joins another's object.
  void (*text)(const Json& part, const Json& report, ReportText& out) = nullptr;
  // Empty for a key of the document; else the part whose object it joins, when that is an object.
  std::string_view within = {};
};

inline Json LeftOut() { return Json(Json::value_t::discarded); }

// What parts share. A text for its JSON value, "" for null.
std::string Text(const Json& value);
// The text, padded with spaces to `width`.
std::string Padded(std::string text, size_t width);
// A name in a column `width` wide, which a name that fills it still leaves a space after.
std::string Column(const std::string& name, size_t width);
// Opens a section of the text report's body: "\n== Title\n".
void TextSection(std::string& out, const char* title);
// "USB keyboard: PciRoot(0x0)/...", or whichever of the two there is.
std::string Title(const Json& name, const Json& path);
// The text, or null when it is empty.
Json OrNull(const std::string& text);
// The device path on the handle as text; empty without one.
std::string PathOn(const Firmware& firmware, EFI_HANDLE handle);
// Whether the protocol is a tag on the handle: installed with a null interface.
bool IsTag(const Firmware& firmware, EFI_HANDLE handle, const EFI_GUID& protocol);

}  // namespace sim
