// fwsim: runs the console driver on a simulated board described by a board file and shows what
// the driver did there: a report for a person, the same as JSON, or the handle database as a
// Graphviz graph.
#include <cstdio>
#include <exception>
#include <optional>
#include <string>

#include <CLI/CLI.hpp>

#include "sim/board/board_file.h"
#include "sim/core/set_up_error.h"
#include "sim/fwsim/board_run.h"
#include "sim/fwsim/report.h"

namespace {

// Exit statuses, as --help lists them.
constexpr int kClean = 0;
constexpr int kRunFailed = 1;
constexpr int kBadInput = 2;

struct Options {
  std::string board = sim::ExampleBoard("desktop");
  bool json = false;
  bool dot = false;
  bool strict = false;
  fwsim::ReportOptions report;
  std::optional<UINT32> revision;
};

void Describe(CLI::App& app, Options& options) {
  app.description(
      "Runs the Platform Console Management Driver on a simulated board: builds the board's firmware,\n"
      "console variables and devices, calls the driver's entry point, plays the board's events and reports\n"
      "what the driver did: its entry status, the console devices with their tags, the console variables,\n"
      "the handle database, pool accounting and any firmware rule it broke.");
  app.footer(
      "The board file format and the JSON report are described in docs/board-files.md.\n"
      "Exit status: 0 the run was clean; 1 the driver broke a firmware rule, left pool allocated or faulted\n"
      "(the report so far says where), the board could not be set up once the driver had run, or (with\n"
      "--strict) the report gave warnings; 2 a bad board file or command line, or a board the simulator\n"
      "cannot set up (a model it cannot build or install), and nothing of the driver ran.");
  app.add_option("board", options.board, "The board file (default: examples/desktop.toml, a desktop PC)");
  CLI::Option* json = app.add_flag("--json", options.json, "Print the report as one JSON document");
  CLI::Option* dot =
      app.add_flag("--dot", options.dot, "Print the handle database as a Graphviz graph (fwsim --dot | dot -Tsvg)")
          ->excludes(json);
  app.add_flag("--effects", options.report.effects,
               "Show what each step did: interfaces installed and removed, protocols opened and closed, "
               "variables written, ...");
  app.add_flag("--trace", options.report.trace,
               "Show every firmware call the driver made, in order, by start-up step and by event, with its "
               "arguments and status (in the report or its JSON; the graph has no place for it)")
      ->excludes(dot);
  app.add_flag("--pool", options.report.pool_traffic, "Show pool allocations and releases too (implies --effects)");
  app.add_flag("--strict", options.strict,
               "Exit with 1 when the report gives warnings: what the board is likely missing or got wrong");
  app.add_option("--revision", options.revision,
                 "System table revision the firmware reports, overriding the board's (e.g. 0x00020046)");
}

int Main(int argc, char** argv) {
  Options options;
  CLI::App app("", "fwsim");
  Describe(app, options);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    int status = app.exit(error);
    return status == static_cast<int>(CLI::ExitCodes::Success) ? kClean : kBadInput;
  }
  options.report.effects = options.report.effects || options.report.pool_traffic;

  sim::BoardFileResult file = sim::ReadBoardFile(options.board);
  if (!file.ok()) {
    for (const sim::BoardFileError& error : file.errors) std::fprintf(stderr, "%s\n", error.Text().c_str());
    std::fprintf(stderr, "fwsim: %s: %zu error%s, nothing was run\n", options.board.c_str(), file.errors.size(),
                 file.errors.size() == 1 ? "" : "s");
    return kBadInput;
  }
  if (options.revision) file.board.firmware.system_table_revision = *options.revision;

  fwsim::BoardRun run(std::move(file.board));
  nlohmann::ordered_json report = fwsim::Report(run, options.report);
  std::string out = options.json  ? report.dump(2) + "\n"
                    : options.dot ? fwsim::BoardGraph(report)
                                  : fwsim::TextReport(report);
  std::fputs(out.c_str(), stdout);
  return fwsim::RunFailed(report) || (options.strict && fwsim::HasWarnings(report)) ? kRunFailed : kClean;
}

}  // namespace

// A board that was read can still ask for a model that cannot be set up: a bad board like an
// unreadable one while nothing of the driver has run, a failed run once it has. Anything else
// thrown is the simulator's own failure, and the run did not succeed.
int main(int argc, char** argv) {
  try {
    return Main(argc, argv);
  } catch (const sim::SetUpError& error) {
    std::fprintf(stderr, "fwsim: %s\n", error.what());
    return error.DriverHadRun() ? kRunFailed : kBadInput;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "fwsim: %s\n", error.what());
    return kRunFailed;
  }
}
