// The report for a person, drawn from the JSON document part by part in its order: a heading of
// the board, the settings the sections sum up and the driver's entry; then the sections' parts
// (the run step by step, what the driver left on the board), the handle database, the pool and the
// firmware rules broken; and the verdict.
#include <algorithm>
#include <iterator>
#include <string_view>
#include <vector>

#include "sim/board/sections.h"
#include "sim/fwsim/report.h"
#include "sim/fwsim/trace_report.h"

namespace fwsim {

namespace {

using Json = nlohmann::ordered_json;

using sim::Padded;
using sim::Text;
using sim::Title;

// Writes to the heading, which TextReport puts before the whole body. A board named Lab in
// lab.json gives "Board: Lab (lab.json)"; without a name the file stands alone. The unnamed
// parameter is the whole report, there to fit the signature in OwnText.
void BoardHeading(const Json& board, const Json&, sim::ReportText& text) {
  std::string name = Text(board["name"]);
  text.heading += "Board: " + (name.empty() ? Text(board["file"]) : name + " (" + Text(board["file"]) + ")") + "\n";
  if (!Text(board["description"]).empty()) text.heading += "  " + Text(board["description"]) + "\n";
}

void Handles(const Json& handles, const Json&, sim::ReportText& text) {
  std::string& out = text.body;
  sim::TextSection(out, "Handle database");
  for (const Json& handle : handles) {
    std::string name = Text(handle["handle"]);
    out += "  " + Padded(name, 5) + Title(handle["role"], handle["path"]) + "\n";
    for (const Json& protocol : handle["protocols"]) {
      std::string line = "       " + Text(protocol["protocol"]);
      // Only driver bindings carry this member, and operator[] on a const object must not be given
      // a missing key, so it is tested first.
      if (protocol.contains("binding")) {
        line +=
            " (image " + Text(protocol["binding"]["image"]) + ", version " + Text(protocol["binding"]["version"]) + ")";
      }
      for (const Json& open : protocol["opens"]) {
        line += "  [" + Text(open["attributes"]) + " by " + Text(open["agent"]);
        // The controller is named only when it isn't the handle being listed, as when a driver on
        // #7 opens #4's protocol for the child #9: "by #7 for #9".
        if (open["controller"] != handle["handle"]) line += " for " + Text(open["controller"]);
        line += "]";
      }
      out += line + "\n";
    }
  }
}

void Pool(const Json& pool, const Json&, sim::ReportText& text) {
  std::string& out = text.body;
  sim::TextSection(out, "Pool");
  // Takes the count as a size_t and so expects a number under the key; a null there would throw.
  auto number = [&](const char* key) { return std::to_string(pool[key].get<size_t>()); };
  out += "  from DriverEntry on: " + number("allocations") + " allocations, " + number("releases") + " releases\n";
  const size_t pages = pool["live_pages"].get<size_t>();
  out += "  live: " + number("live_before_entry") + " before DriverEntry, " + number("live_after_entry") +
         " after it, " + number("live_at_end") + " at the end; " + number("live_pages") +
         (pages == 1 ? " page" : " pages") + "\n";
}

void Faults(const Json& faults, const Json&, sim::ReportText& text) {
  sim::TextSection(text.body, "Firmware rules broken");
  if (faults.empty()) text.body += "  none\n";
  for (const Json& fault : faults) text.body += "  " + Text(fault) + "\n";
}

// Has no "none" line: the JSON leaves the key out when there was no fault, so this isn't called
// then.
void DriverFault(const Json& fault, const Json&, sim::ReportText& text) {
  sim::TextSection(text.body, "Driver fault");
  text.body += "  " + Text(fault["text"]) + ", in " + Text(fault["step"]) + "; nothing of the driver ran after it\n";
}

void Warnings(const Json& warnings, const Json&, sim::ReportText& text) {
  sim::TextSection(text.body, "Warnings");
  if (warnings.empty()) text.body += "  none\n";
  // Each warning starts with the section that gave it, in brackets.
  for (const Json& warning : warnings)
    text.body += "  [" + Text(warning["section"]) + "] " + Text(warning["warning"]) + "\n";
}

// The report's own parts.
struct OwnText {
  // Must match the part's key in the JSON document exactly; a part whose key has no match is
  // passed over without a message.
  std::string_view key;
  void (*show)(const Json& part, const Json& report, sim::ReportText& text);
};
// The order of the rows has no effect, since TextReport follows the document. There is no row for
// "format", which isn't shown, nor for "driver", which TextReport adds to the heading itself.
constexpr OwnText kOwnTexts[] = {
    {"board", BoardHeading},     {"handles", Handles},          {"pool", Pool},
    {"faults", Faults},          {"driver_fault", DriverFault}, {"warnings", Warnings},
    {"not_found", NotFoundText}, {"trace", TraceText},
};

}  // namespace

// Each part of the document in its order: the report's own, or the section's whose it is.
std::string TextReport(const Json& report) {
  const std::vector<const sim::ReportPart*> parts = sim::ReportParts();
  sim::ReportText text;
  for (const auto& item : report.items()) {
    const std::string& key = item.key();
    const Json& part = item.value();
    auto own = std::find_if(std::begin(kOwnTexts), std::end(kOwnTexts), [&](const OwnText& o) { return o.key == key; });
    // Parts within another are not considered, so one that shares its key with a top-level part
    // can't be taken for it.
    auto section = std::find_if(parts.begin(), parts.end(),
                                [&](const sim::ReportPart* p) { return p->key == key && p->within.empty(); });
    // The report's own function goes first, then the section's. A section part with a null text
    // function is in the JSON only.
    if (own != std::end(kOwnTexts))
      own->show(part, report, text);
    else if (section != parts.end() && (*section)->text != nullptr)
      (*section)->text(part, report, text);
  }
  // The heading closes with the driver and its entry, after the board's settings.
  const Json& driver = report["driver"];
  text.heading += "Driver: " + (driver["name"].is_null() ? "(no name)" : Text(driver["name"])) + ", DriverEntry " +
                  (driver["entry_status"].is_null() ? "never returned" : Text(driver["entry_status"])) + "\n";

  size_t leaked = report["pool"]["leaked"].get<size_t>();
  // Collects what went wrong, with "; " only between parts. Two faults, three leaks and one
  // warning give "the driver broke 2 firmware rules; 3 pool allocations were never freed; 1
  // warning".
  std::string verdict;
  if (report.contains("driver_fault")) verdict = Text(report["driver_fault"]["text"]);
  if (!report["faults"].empty())
    verdict += (verdict.empty() ? "" : "; ") + std::string("the driver broke ") +
               std::to_string(report["faults"].size()) + " firmware rules";
  if (leaked > 0)
    verdict += (verdict.empty() ? "" : "; ") + std::to_string(leaked) + " pool allocations were never freed";
  const size_t warnings = report["warnings"].size();
  // Warnings alone still read as "clean, with 1 warning", in line with RunFailed, which doesn't
  // count them.
  if (warnings > 0)
    verdict +=
        (verdict.empty() ? "clean, with " : "; ") + std::to_string(warnings) + " warning" + (warnings == 1 ? "" : "s");
  return text.heading + text.body + "\nResult: " + (verdict.empty() ? "clean" : verdict) + "\n";
}

}  // namespace fwsim
