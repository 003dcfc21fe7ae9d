// The sweep's document, its table, and the file of accepted outcomes it reads.
#include <toml++/toml.h>

#include <cstdio>
#include <stdexcept>

#include "sim/fwsim/fault_sweep.h"
#include "sim/text/status_text.h"

namespace fwsim {

namespace {

using Json = nlohmann::ordered_json;

// The order decides: an accepted point reads "accepted" even when it crashed, and the crash text
// is still given beside it in both outputs.
std::string Verdict(const PointOutcome& point) {
  if (!point.Failed()) return "survived";
  if (point.accepted) return "accepted";
  return point.crash.empty() ? "failed" : "crashed";
}

// One decimal is kept, so 12.34 becomes "12.3".
std::string Fixed(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", seconds);
  return text;
}

}  // namespace

std::vector<AcceptedOutcome> ReadAcceptedOutcomes(const std::string& file) {
  toml::table root;
  try {
    root = toml::parse_file(file);
  } catch (const toml::parse_error& error) {
    // Rethrown as the exception type that the command line treats as bad input, with the file's
    // name put in front.
    throw std::invalid_argument(file + ": " + std::string(error.description()));
  }
  std::vector<AcceptedOutcome> accepted;
  const toml::array* entries = root["accepted"].as_array();
  // A file with no content lists nothing and is fine. One that has content but no `accepted` array
  // is refused, so that a misspelled key does not pass for an empty list.
  if (entries == nullptr && !root.empty()) throw std::invalid_argument(file + ": expected [[accepted]] tables");
  if (entries == nullptr) return accepted;
  for (const toml::node& node : *entries) {
    const toml::table* entry = node.as_table();
    // An array element that is not a table gives a null `entry`. The four values then stay empty,
    // and the one check below refuses it along with missing or wrongly typed keys.
    std::optional<std::string> board = entry ? (*entry)["board"].value<std::string>() : std::nullopt;
    std::optional<std::string> service = entry ? (*entry)["service"].value<std::string>() : std::nullopt;
    std::optional<int64_t> call = entry ? (*entry)["call"].value<int64_t>() : std::nullopt;
    std::optional<std::string> reason = entry ? (*entry)["reason"].value<std::string>() : std::nullopt;
    // The tests run left to right, so `entry` is known to be non-null by the time its size is
    // read. A size other than 4 means an additional key. Calls count from 1, and a negative number
    // must be stopped before the cast to size_t would make it huge.
    if (!board || !service || !call || *call < 1 || !reason || reason->empty() || entry->size() != 4)
      throw std::invalid_argument(file +
                                  ": an accepted outcome has exactly a board, a service, a call from 1 and a reason");
    accepted.push_back({*board, *service, static_cast<size_t>(*call), *reason});
  }
  return accepted;
}

Json SweepJson(const SweepResult& result) {
  // Made an array explicitly, as a default Json value would print as null when there are no
  // points. The stale list and the calls object are set up likewise.
  Json points = Json::array();
  for (const PointOutcome& point : result.points) {
    // Each point has the same keys whatever its outcome: `crash` and `accepted` are null when they
    // do not apply, so a reader need not test for a missing key.
    Json entry = {{"service", point.point.service},
                  {"call", point.point.call},
                  {"status", sim::StatusName(point.point.status)},
                  {"outcome", Verdict(point)},
                  {"crash", point.crash.empty() ? Json(nullptr) : Json(point.crash)},
                  {"failures", point.failures},
                  {"expected", point.expected},
                  {"accepted", point.accepted ? Json(*point.accepted) : Json(nullptr)}};
    points.push_back(std::move(entry));
  }
  Json stale = Json::array();
  // The board is left out, since FaultSweep lets an entry turn stale only for the board being
  // swept.
  for (const AcceptedOutcome& entry : result.stale)
    stale.push_back({{"service", entry.service}, {"call", entry.call}, {"reason", entry.reason}});
  Json calls = Json::object();
  for (const auto& [service, count] : result.counts) calls[service] = count;
  // Survived and accepted points are disjoint, so the rest have failed: 40 points with 37 survived
  // and 2 accepted leave 1. Wall time is not part of the document, which keeps timing differences
  // out of it.
  return {{"format", kFaultSweepFormat},
          {"board", result.board},
          {"calls", calls},
          {"points", points},
          {"stale_accepted", stale},
          {"summary",
           {{"points", result.points.size()},
            {"survived", result.Survived()},
            {"accepted", result.Accepted()},
            {"failed", result.points.size() - result.Survived() - result.Accepted()}}}};
}

std::string SweepTable(const SweepResult& result) {
  std::string out = "Fault sweep of " + result.board + ": the driver's k-th call to each service failed in turn\n\n";
  // Holds one row of columns. The crash, failure and reason texts can be of any length and are
  // appended to the string directly instead.
  char line[256];
  std::snprintf(line, sizeof line, "  %-36s %5s  %-22s %s\n", "service", "call", "status", "outcome");
  out += line;
  for (const PointOutcome& point : result.points) {
    std::snprintf(line, sizeof line, "  %-36s %5zu  %-22s %s\n", point.point.service.c_str(), point.point.call,
                  sim::StatusName(point.point.status).c_str(), Verdict(point).c_str());
    out += line;
    if (!point.crash.empty()) out += "      crashed: " + point.crash + "\n";
    for (const std::string& failure : point.failures) out += "      " + failure + "\n";
    if (point.accepted) out += "      accepted: " + *point.accepted + "\n";
    for (const std::string& difference : point.expected) out += "      expected: " + difference + "\n";
  }
  for (const AcceptedOutcome& entry : result.stale)
    out += "\nAccepted as failing, yet it survived: " + entry.service + " call " + std::to_string(entry.call) + " (" +
           entry.reason + ")\n";
  // Parts that are zero are left out, as in "37/40 survived, 2 accepted, 1 failed (12.3 s)" or
  // just "40/40 survived (12.3 s)".
  out += "\n" + std::to_string(result.Survived()) + "/" + std::to_string(result.points.size()) + " survived";
  if (result.Accepted() != 0) out += ", " + std::to_string(result.Accepted()) + " accepted";
  const size_t failed = result.points.size() - result.Survived() - result.Accepted();
  if (failed != 0) out += ", " + std::to_string(failed) + " failed";
  out += " (" + Fixed(result.seconds) + " s)\n";
  return out;
}

}  // namespace fwsim
