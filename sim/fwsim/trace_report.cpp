#include "sim/fwsim/trace_report.h"

#include <algorithm>
#include <iterator>
#include <string_view>

namespace fwsim {

namespace {

using Json = nlohmann::ordered_json;

// The driver's lookups in memory (CallTrace::Lookup) read as what they are, not as calls.
bool InMemory(const Json& call) {
  const std::string service = sim::Text(call["service"]);
  return service == sim::kConfigurationTableLookup || service == sim::kHobLookup || service == sim::kFlashRegionLookup;
}

std::string CallText(const Json& call) {
  const bool in_memory = InMemory(call);
  std::string line = sim::Text(call["service"]) + (in_memory ? " " : "(");
  for (size_t i = 0; i < call["arguments"].size(); ++i)
    line += (i == 0 ? "" : in_memory ? " " : ", ") + sim::Text(call["arguments"][i]);
  if (!in_memory) line += ")";
  if (!sim::Text(call["result"]).empty()) line += " = " + sim::Text(call["result"]);
  return line;
}

// The lookups whose failure leaves the driver without something it would use, where in their
// arguments the thing looked for is named, and the calls that show it found or made it later
// after all. A failed open, a variable too large for the first buffer or a device without a
// protocol along its path is the ordinary course of a probe and tells the integrator nothing.
struct Lookup {
  std::string_view service;
  std::string_view looked_for;  // "interface", "variable", ...
  size_t named_by;              // the argument that names it
  size_t qualified_by;          // an argument that says where or whose, or kNone
  std::string_view status;      // the failure that means "not there"; "*" for any
  std::string_view made_by[2];  // besides the service itself
};
constexpr size_t kNone = SIZE_MAX;
constexpr Lookup kLookups[] = {
    {"LocateProtocol",
     "interface",
     0,
     kNone,
     "EFI_NOT_FOUND",
     {"InstallProtocolInterface", "InstallMultipleProtocolInterfaces"}},
    {"LocateHandleBuffer", "interface", 1, kNone, "EFI_NOT_FOUND", {}},
    {"Smst.SmmLocateProtocol", "interface in SMM", 0, kNone, "EFI_NOT_FOUND", {"Smst.SmmInstallProtocolInterface"}},
    {"GetVariable", "variable", 0, 1, "EFI_NOT_FOUND", {"SetVariable"}},
    {"Pcd.GetSize", "PCD token", 1, 0, "0", {}},
    {"looking for configuration table",
     "configuration table",
     0,
     kNone,
     "EFI_NOT_FOUND",
     {"InstallConfigurationTable"}},
    {sim::kHobLookup, "HOB", 0, kNone, "EFI_NOT_FOUND", {}},
    // Any failure: no map, a digest that does not match, no hash interface, ...
    {sim::kFlashRegionLookup, "flash region", 0, 1, "*", {}},
};

const Lookup* LookupOf(const Json& call) {
  auto found = std::find_if(std::begin(kLookups), std::end(kLookups), [&](const Lookup& lookup) {
    return lookup.service == sim::Text(call["service"]) &&
           (lookup.status == "*" ? call["failed"].get<bool>() : lookup.status == sim::Text(call["result"]));
  });
  return found == std::end(kLookups) ? nullptr : found;
}

bool Names(const Json& call, const Json& argument) {
  return std::find(call["arguments"].begin(), call["arguments"].end(), argument) != call["arguments"].end();
}

// Whether a call after the failed one found or made what it looked for.
bool FoundLater(const Lookup& lookup, const Json& failed, const std::vector<const Json*>& later) {
  const Json& named = failed["arguments"][lookup.named_by];
  return std::any_of(later.begin(), later.end(), [&](const Json* call) {
    std::string service = sim::Text((*call)["service"]);
    bool maker = service == lookup.service ||
                 std::find(std::begin(lookup.made_by), std::end(lookup.made_by), service) != std::end(lookup.made_by);
    return maker && !(*call)["failed"].get<bool>() && LookupOf(*call) == nullptr && Names(*call, named) &&
           (lookup.qualified_by == kNone || Names(*call, failed["arguments"][lookup.qualified_by]));
  });
}

}  // namespace

Json TraceJson(const std::vector<sim::TraceGroup>& trace) {
  Json groups = Json::array();
  for (const sim::TraceGroup& group : trace) {
    Json calls = Json::array();
    for (const sim::TracedCall& call : group.calls)
      calls.push_back(
          {{"service", call.service}, {"arguments", call.arguments}, {"result", call.result}, {"failed", call.failed}});
    groups.push_back({{"step", group.label}, {"calls", std::move(calls)}});
  }
  return groups;
}

void TraceText(const Json& trace, const Json&, sim::ReportText& text) {
  sim::TextSection(text.body, "Firmware calls the driver made");
  for (const Json& group : trace) {
    text.body += "  " + sim::Text(group["step"]) + "\n";
    if (group["calls"].empty()) text.body += "    (no firmware calls)\n";
    for (const Json& call : group["calls"]) text.body += "    " + CallText(call) + "\n";
  }
}

Json NotFoundJson(const std::vector<sim::TraceGroup>& trace) {
  const Json groups = TraceJson(trace);
  std::vector<const Json*> calls;
  std::vector<const Json*> steps;
  for (const Json& group : groups)
    for (const Json& call : group["calls"]) {
      calls.push_back(&call);
      steps.push_back(&group["step"]);
    }
  Json found = Json::array();
  for (size_t i = 0; i < calls.size(); ++i) {
    const Json& call = *calls[i];
    const Lookup* lookup = LookupOf(call);
    if (lookup == nullptr ||
        FoundLater(*lookup, call, {calls.begin() + static_cast<std::ptrdiff_t>(i) + 1, calls.end()}))
      continue;
    std::string what = sim::Text(call["arguments"][lookup->named_by]);
    if (lookup->qualified_by != kNone) what += " (" + sim::Text(call["arguments"][lookup->qualified_by]) + ")";
    // Asked again and again, it is told once, at the first step that asked.
    auto same = std::find_if(found.begin(), found.end(), [&](const Json& miss) {
      return miss["service"] == call["service"] && miss["what"] == what && miss["status"] == call["result"];
    });
    if (same != found.end()) {
      (*same)["times"] = (*same)["times"].get<size_t>() + 1;
      continue;
    }
    found.push_back({{"looked_for", lookup->looked_for},
                     {"what", what},
                     {"service", call["service"]},
                     {"status", call["result"]},
                     {"step", *steps[i]},
                     {"times", 1}});
  }
  return found;
}

void NotFoundText(const Json& not_found, const Json&, sim::ReportText& text) {
  sim::TextSection(text.body, "What the driver looked for and did not find");
  if (not_found.empty()) text.body += "  nothing\n";
  for (const Json& miss : not_found) {
    std::string service = InMemory(miss) ? "" : sim::Text(miss["service"]) + " ";
    size_t times = miss["times"].get<size_t>();
    text.body += "  " + sim::Text(miss["looked_for"]) + " " + sim::Text(miss["what"]) + ": " + service +
                 sim::Text(miss["status"]) + ", in " + sim::Text(miss["step"]) +
                 (times > 1 ? " (" + std::to_string(times) + " times in all)" : "") + "\n";
  }
}

}  // namespace fwsim
