// The run as one JSON document: the writer's own parts (the board, the driver's entry, the handle
// database, the pool and the faults) and every board section's, each after the part its row
// names. Handles are named "#N" in creation order, so that the document is the same from run to
// run and machine to machine.
#include <algorithm>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string_view>

#include "platform/protocols/driver_binding.h"
#include "shared_values.h"
#include "sim/board/sections.h"
#include "sim/fwsim/report.h"
#include "sim/fwsim/trace_report.h"
#include "sim/text/guid_text.h"
#include "sim/text/hex_text.h"
#include "sim/text/open_attributes_text.h"
#include "sim/text/report.h"
#include "sim/text/status_text.h"

namespace fwsim {

namespace {

using Json = nlohmann::ordered_json;
using sim::OrNull;

// The keys in document order: `keys` in their order, each part right after the key it follows.
std::vector<std::string_view> Arranged(std::vector<std::string_view> keys,
                                       std::vector<const sim::ReportPart*> waiting) {
  // Holds the keys that already have a part behind them. Each pass places the first waiting part
  // whose key to follow is in the list, so a part may follow another section's part whatever their
  // order in waiting. With keys a, b and waiting y after x, x after a, the first pass gives a, x,
  // b and the second a, x, y, b. Every pass removes one part or throws, so the loop ends.
  std::set<std::string_view> followed;
  while (!waiting.empty()) {
    auto placed = std::find_if(waiting.begin(), waiting.end(), [&](const sim::ReportPart* part) {
      return std::find(keys.begin(), keys.end(), part->after) != keys.end();
    });
    // Nothing left can be placed: a part names a key that isn't there, or parts follow each other
    // in a circle. The message names the first one waiting.
    if (placed == waiting.end())
      throw std::logic_error("the report part \"" + std::string(waiting.front()->key) + "\" follows \"" +
                             std::string(waiting.front()->after) + "\", which the report does not hold");
    // Two parts after one key would leave their order to chance, so the second is refused.
    if (!followed.insert((*placed)->after).second)
      throw std::logic_error("two report parts follow \"" + std::string((*placed)->after) + "\"");
    keys.insert(std::find(keys.begin(), keys.end(), (*placed)->after) + 1, (*placed)->key);
    waiting.erase(placed);
  }
  return keys;
}

// The key must belong to one of the parts, as the result of the search is used unchecked. Both
// callers keep to this by first ruling out the keys that didn't come from a part.
const sim::ReportPart* PartNamed(const std::vector<const sim::ReportPart*>& parts, std::string_view key) {
  return *std::find_if(parts.begin(), parts.end(), [&](const sim::ReportPart* part) { return part->key == key; });
}

// Builds the document from one method per own part, called through kOwnParts, and from the
// sections' functions. It borrows the run, its firmware and its board, so the run must outlive it;
// the options are copied.
class ReportWriter {
 public:
  ReportWriter(const BoardRun& run, const ReportOptions& options)
      : run_(run), firmware_(run.Firmware()), board_(run.Board()), options_(options) {}

  Json Write() const {
    const std::vector<const sim::ReportPart*> parts = sim::ReportParts();
    std::vector<std::string_view> keys;
    for (const OwnPart& own : kOwnParts) keys.push_back(own.key);
    std::vector<const sim::ReportPart*> top;
    // Only parts that stand at the top level are arranged here; those within another part join it
    // in the second pass.
    std::copy_if(parts.begin(), parts.end(), std::back_inserter(top),
                 [](const sim::ReportPart* part) { return part->within.empty(); });
    Json report;
    for (std::string_view key : Arranged(keys, top)) {
      const OwnPart* own = std::find_if(std::begin(kOwnParts), std::end(kOwnParts),
                                        [&](const OwnPart& candidate) { return candidate.key == key; });
      // A key is looked up among the writer's own parts first; what isn't found there came from
      // top, so PartNamed is sure to find it.
      Json value = own != std::end(kOwnParts) ? (this->*own->json)() : PartNamed(top, key)->json(run_, options_);
      // A discarded value is how a part stays out of the document: its key is then missing, not
      // null.
      if (!value.is_discarded()) report[std::string(key)] = std::move(value);
    }
    // Runs after the top level is complete. Only values are replaced, no keys are added or
    // removed, so the iteration stays valid.
    for (auto& [key, value] : report.items()) value = WithPartsWithin(key, std::move(value), parts);
    return report;
  }

 private:
  Json Format() const { return kReportFormat; }
  Json BoardFile() const {
    const sim::BoardDescription& board = board_.Description();
    return {{"file", board.file}, {"name", board.name}, {"description", board.description}};
  }
  Json Driver() const {
    // Stays null when the run has no entry status, which the text report words as "never
    // returned".
    const std::optional<EFI_STATUS> status = run_.EntryStatus();
    return {{"name", OrNull(run_.DriverName())}, {"entry_status", status ? Json(sim::StatusName(*status)) : Json()}};
  }
  Json Faults() const { return firmware_.Faults(); }
  Json DriverFault() const {
    const std::optional<sim::DriverFault>& fault = run_.DriverFault();
    // The key must be missing when there was no fault, because RunFailed and TextReport test for
    // its presence and not for its value.
    if (!fault) return sim::LeftOut();
    return {{"text", fault->Text()},
            {"address", sim::HexNumber(fault->address)},
            {"function", fault->function},
            {"in_driver", fault->in_driver},
            {"step", run_.FaultedStep()}};
  }
  Json Warnings() const {
    Json warnings = Json::array();
    for (const auto& [section, warning] : sim::Warnings(run_))
      warnings.push_back({{"section", section}, {"warning", warning}});
    return warnings;
  }
  Json NotFound() const { return NotFoundJson(run_.Trace()); }
  Json Trace() const { return options_.trace ? TraceJson(run_.Trace()) : sim::LeftOut(); }

  std::string PathOn(EFI_HANDLE handle) const { return sim::PathOn(firmware_, handle); }

  bool IsTag(EFI_HANDLE handle, const EFI_GUID& protocol) const { return sim::IsTag(firmware_, handle, protocol); }

  // The first match wins, from the most specific to the least: the two images, the driver's own
  // agents, then the names the board and its modules give, and last the shared interfaces. Empty
  // when none of them knows the handle.
  std::string Role(EFI_HANDLE handle) const {
    if (handle == firmware_.FirmwareImageHandle()) return "firmware image";
    if (handle == firmware_.DriverImageHandle()) return "driver image";
    if (run_.IsDriverAgent(handle)) return "driver binding";
    std::string name = board_.DriverName(handle);
    if (name.empty()) name = board_.Platform().ModuleName(handle);
    if (name.empty()) name = board_.DeviceName(handle);
    return name.empty() ? SharedInterfaceRole(handle) : name;
  }

  // The handle the shared list head or state record was installed on, by the driver or by a
  // module before it; empty for another.
  std::string SharedInterfaceRole(EFI_HANDLE handle) const {
    // A handle that was there before entry gets no suffix; one made later is marked as the
    // driver's. A handle with both interfaces is named by the list head.
    const std::string by = run_.HandleBeforeEntry(handle) ? "" : ", the driver's";
    if (firmware_.HasProtocol(handle, shared_values::SharedListGuid)) return "shared list head" + by;
    if (firmware_.HasProtocol(handle, shared_values::SharedStateGuid)) return "shared state record" + by;
    return "";
  }

  Json Protocol(EFI_HANDLE handle, const EFI_GUID& protocol) const {
    Json opens = Json::array();
    for (const EFI_OPEN_PROTOCOL_INFORMATION_ENTRY& open : firmware_.OpenInfo(handle, protocol)) {
      // Opens with none of the kHoldingOpens attributes are left out, so an empty list doesn't
      // mean that the protocol was never opened.
      if ((open.Attributes & sim::kHoldingOpens) == 0) continue;
      opens.push_back({{"agent", firmware_.HandleName(open.AgentHandle)},
                       {"controller", firmware_.HandleName(open.ControllerHandle)},
                       {"attributes", sim::OpenAttributesText(open.Attributes)}});
    }
    Json entry = {{"protocol", sim::GuidName(protocol)}, {"tag", IsTag(handle, protocol)}, {"opens", opens}};
    if (protocol == shared_values::EFI_DRIVER_BINDING_PROTOCOL_GUID) {
      // Reads the binding through the installed pointer, so the structure must still exist when
      // the report is written.
      const auto* binding = static_cast<const EFI_DRIVER_BINDING_PROTOCOL*>(firmware_.InterfaceOn(handle, protocol));
      entry["binding"] = {{"image", firmware_.HandleName(binding->ImageHandle)},
                          {"version", sim::HexNumber(binding->Version, 2)}};
    }
    return entry;
  }

  Json Handles() const {
    Json handles = Json::array();
    for (EFI_HANDLE handle : firmware_.Handles()) {
      Json protocols = Json::array();
      for (const EFI_GUID& protocol : firmware_.ProtocolsOn(handle)) protocols.push_back(Protocol(handle, protocol));
      handles.push_back({{"handle", firmware_.HandleName(handle)},
                         {"path", OrNull(PathOn(handle))},
                         {"role", OrNull(Role(handle))},
                         {"protocols", protocols}});
    }
    return handles;
  }

  Json Pool() const {
    const std::vector<sim::Effect>& entries = firmware_.Effects().Entries();
    // Counts from the first step's first effect, leaving out what the board did while it was set
    // up: with first_effect 40 and 100 entries, only the last 60 are looked at. The run must have
    // at least one step, since front() needs one.
    auto count = [&](sim::EffectKind kind) {
      return std::count_if(entries.begin() + static_cast<std::ptrdiff_t>(run_.Steps().front().first_effect),
                           entries.end(), [kind](const sim::Effect& effect) { return effect.kind == kind; });
    };
    size_t live = firmware_.LivePoolAllocations();
    // Leaks are measured against the pool after entry, so what DriverEntry itself keeps is not
    // one. With 12 live after entry and 15 at the end, leaked is 3; with 10 at the end it is 0, as
    // the comparison keeps the unsigned subtraction from wrapping.
    return {{"allocations", count(sim::EffectKind::PoolAllocated)},
            {"releases", count(sim::EffectKind::PoolFreed)},
            {"live_before_entry", run_.PoolBeforeEntry()},
            {"live_after_entry", run_.PoolAfterEntry()},
            {"live_at_end", live},
            {"leaked", live > run_.PoolAfterEntry() ? live - run_.PoolAfterEntry() : 0},
            {"live_pages", firmware_.LivePages()}};
  }

  // The parts that join the object of the part at `key`, each after the key it follows in it.
  Json WithPartsWithin(const std::string& key, Json value, const std::vector<const sim::ReportPart*>& parts) const {
    std::vector<const sim::ReportPart*> within;
    std::copy_if(parts.begin(), parts.end(), std::back_inserter(within),
                 [&](const sim::ReportPart* part) { return part->within == key; });
    // A part that is null or a list has no keys to follow, so it is returned unchanged and nothing
    // joins it.
    if (within.empty() || !value.is_object()) return value;
    std::vector<std::string_view> keys;
    // These views look into value's own keys, so value must stay in place until the loop below is
    // done.
    for (const auto& [name, member] : value.items()) keys.push_back(name);
    // An ordered_json puts a new key at the end, so placing one in the middle takes a new object
    // filled in the arranged order.
    Json object = Json::object();
    for (std::string_view name : Arranged(keys, within)) {
      const std::string member(name);
      // Members already in value are kept; only the other names are asked of their part.
      Json added = value.contains(member) ? value[member] : PartNamed(within, name)->json(run_, options_);
      if (!added.is_discarded()) object[member] = std::move(added);
    }
    return object;
  }

  // Ties a key to the method that writes it. A new own part needs a row in kOwnParts, and one in
  // report_text.cpp's kOwnTexts if people are to see it.
  struct OwnPart {
    std::string_view key;
    Json (ReportWriter::*json)() const;
  };
  // In their order; the sections' parts go between them.
  static constexpr OwnPart kOwnParts[] = {
      {"format", &ReportWriter::Format},
      {"board", &ReportWriter::BoardFile},
      {"driver", &ReportWriter::Driver},
      {"handles", &ReportWriter::Handles},
      {"pool", &ReportWriter::Pool},
      {"faults", &ReportWriter::Faults},
      {"driver_fault", &ReportWriter::DriverFault},
      {"warnings", &ReportWriter::Warnings},
      {"not_found", &ReportWriter::NotFound},
      {"trace", &ReportWriter::Trace},
  };

  const BoardRun& run_;
  const sim::Firmware& firmware_;
  const sim::Board& board_;
  ReportOptions options_;
};

}  // namespace

Json Report(const BoardRun& run, const ReportOptions& options) { return ReportWriter(run, options).Write(); }

// The warnings part is written even when it is empty, so at() finds it; on a document without that
// key it throws.
bool HasWarnings(const Json& report) { return !report.at("warnings").empty(); }

// A fault in the driver fails the run as well, judged by the key's presence since the writer
// leaves it out otherwise. Warnings don't count.
bool RunFailed(const Json& report) {
  return !report.at("faults").empty() || report.contains("driver_fault") ||
         report.at("pool").at("leaked").get<size_t>() > 0;
}

}  // namespace fwsim
