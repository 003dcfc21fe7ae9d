// [costs]: what each hardware access, SPI command and digest takes on the simulated clock, set on
// the firmware's bus before anything runs. Its part of the report is the time: the costs in force,
// where the TSC frequency came from (the model that answered the driver), the driver's entry and
// each start-up step, and each event of the script, all on that clock.
#include "sim/board/costs_section.h"

#include <cinttypes>
#include <cstdio>
#include <string>
#include <string_view>

#include "shared_values.h"
#include "sim/board/run_view.h"
#include "sim/board/sections.h"

namespace sim {

namespace {

void Read(const toml::node& value, BoardFileReader& file, BoardDescription& board) {
  const toml::table* table = SectionTable(file, value, "costs");
  if (table == nullptr) return;
  TableReader costs(file, *table, "[costs]");
  for (const CostRow& row : kCostTable) {
    std::optional<uint64_t> given = costs.Uint64(row.key);
    if (!given) continue;
    if (*given < row.min || *given > row.max) {
      costs.Error(row.key, "\"" + std::string(row.key) + "\" must be from " + std::to_string(row.min) + " to " +
                               std::to_string(row.max) + " " + std::string(row.unit) + ", not " +
                               std::to_string(*given));
      continue;
    }
    board.costs.costs.Set(row.cost, *given);
  }
}

void Attach(const BoardDescription& board, Firmware& firmware, BoardEquipment&) {
  firmware.Hardware().SetCosts(board.costs.costs);
}

// "table" when it was published before the driver, "measured" when the 8254 answered the driver,
// "hob" when the driver published it with the timer untouched: from PEI's HOB; "none" else.
std::string_view TscFrequencySource(const RunView& run) {
  if (run.Entry().timer_accesses > 0) return "measured";
  for (const EFI_CONFIGURATION_TABLE& table : run.Firmware().ConfigurationTables())
    if (table.VendorGuid == shared_values::TscFrequencyGuid) return run.TableBeforeEntry(table) ? "table" : "hob";
  return "none";
}

Json Between(uint64_t from, const std::optional<uint64_t>& to) { return to ? Json(*to - from) : Json(nullptr); }

Json EntryPart(const RunView& run) {
  const RunStep& entry = run.Steps().front();
  const EntryTiming& timing = run.Entry();
  Json steps = Json::array();
  const std::vector<uint64_t>& began = timing.step_began_ns;
  for (size_t i = 0; i < began.size(); ++i) {
    // A step lasts until the next began, the last until the sequence ended.
    std::optional<uint64_t> ended = i + 1 < began.size() ? began[i + 1] : timing.startup_ended_ns;
    steps.push_back({{"step", i + 1}, {"name", OrNull(timing.step_names[i])}, {"ns", Between(began[i], ended)}});
  }
  const bool started = !began.empty();
  return {
      {"began_ns", entry.began_ns},
      {"ns", entry.ended_ns - entry.began_ns},
      {"startup_ns", started ? Between(began.front(), timing.startup_ended_ns) : Json(nullptr)},
      {"steps", steps},
      {"after_startup_ns", timing.startup_ended_ns ? Json(entry.ended_ns - *timing.startup_ended_ns) : Json(nullptr)}};
}

Json TimingPart(const RunView& run, const ReportOptions&) {
  Json costs = Json::object();
  const AccessCosts& charged = run.Board().Description().costs.costs;
  for (const CostRow& row : kCostTable) costs[std::string(row.key)] = charged[row.cost];
  Json events = Json::array();
  for (size_t i = 1; i < run.Steps().size(); ++i) {
    const RunStep& step = run.Steps()[i];
    Json event = {{"action", step.action}};
    if (!step.event->path_text.empty()) event["path"] = step.event->path_text;
    if (step.event->action == ScriptAction::Install) event["interface"] = ModuleInterfaceName(step.event->module);
    event["began_ns"] = step.began_ns;
    event["ns"] = step.ended_ns - step.began_ns;
    events.push_back(event);
  }
  return {{"costs", costs},
          {"tsc_frequency_source", TscFrequencySource(run)},
          {"entry", EntryPart(run)},
          {"events", events}};
}

// "0 ns", "12.345 us", "1.039 ms", "5.000 s": three decimals below the unit, cut, not rounded.
std::string Duration(uint64_t ns) {
  struct Unit {
    uint64_t ns;
    const char* name;
  };
  constexpr Unit kUnits[] = {{1'000'000'000, "s"}, {1'000'000, "ms"}, {1'000, "us"}};
  char text[48];
  for (const Unit& unit : kUnits) {
    if (ns < unit.ns) continue;
    std::snprintf(text, sizeof text, "%" PRIu64 ".%03" PRIu64 " %s", ns / unit.ns, ns % unit.ns * 1000 / unit.ns,
                  unit.name);
    return text;
  }
  return std::to_string(ns) + " ns";
}

std::string DurationOf(const Json& ns) { return ns.is_null() ? "(did not end)" : Duration(ns.get<uint64_t>()); }

constexpr std::pair<std::string_view, std::string_view> kSourceTexts[] = {
    {"measured", "measured against the 8254"},
    {"table", "the table published before the driver"},
    {"hob", "the HOB PEI handed over"},
    {"none", "none published"},
};

void ShowTiming(const Json& timing, const Json&, ReportText& out) {
  std::string costs;
  for (const CostRow& row : kCostTable) {
    costs += (costs.empty() ? "" : ", ") + std::string(row.label) + " " +
             std::to_string(timing["costs"][std::string(row.key)].get<uint64_t>()) + " " + std::string(row.unit);
  }
  out.heading += "Costs: " + costs + "\n";

  std::string& body = out.body;
  TextSection(body, "Time on the simulated clock");
  for (const auto& [source, text] : kSourceTexts)
    if (timing["tsc_frequency_source"] == source) body += "  TSC frequency: " + std::string(text) + "\n";
  const Json& entry = timing["entry"];
  constexpr size_t kLabel = 34;
  body += "  " + Column("DriverEntry", kLabel + 2) + Duration(entry["ns"].get<uint64_t>()) + "\n";
  if (!entry["steps"].empty()) body += "    " + Column("start-up", kLabel) + DurationOf(entry["startup_ns"]) + "\n";
  for (const Json& step : entry["steps"]) {
    char number[8];
    std::snprintf(number, sizeof number, "%3zu ", step["step"].get<size_t>());
    body += "    " + Column(number + Text(step["name"]), kLabel) + DurationOf(step["ns"]) + "\n";
  }
  if (!entry["after_startup_ns"].is_null())
    body += "    " + Column("after the start-up", kLabel) + Duration(entry["after_startup_ns"].get<uint64_t>()) + "\n";
  for (const Json& event : timing["events"]) {
    std::string label = Text(event["action"]);
    for (const char* key : {"path", "interface"})
      if (event.contains(key)) label += " " + Text(event[key]);
    body += "  " + Column(label, kLabel + 2) + Duration(event["ns"].get<uint64_t>()) + ", at " +
            Duration(event["began_ns"].get<uint64_t>()) + "\n";
  }
}

constexpr ReportPart kReport[] = {{"timing", "run", TimingPart, ShowTiming}};

}  // namespace

constinit const BoardSection kCostsSection = {"costs", Read, nullptr, Attach, kReport};

}  // namespace sim
