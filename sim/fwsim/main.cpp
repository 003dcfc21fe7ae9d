// fwsim: runs the console driver on a simulated board described by a board file and shows what
// the driver did there: a report for a person, the same as JSON, or the handle database as a
// Graphviz graph; or fails each of the driver's calls in turn and judges every run.
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <optional>
#include <string>

#include <CLI/CLI.hpp>

#include "sim/board/board_file.h"
#include "sim/core/set_up_error.h"
#include "sim/fwsim/board_run.h"
#include "sim/fwsim/fault_sweep.h"
#include "sim/fwsim/report.h"
#include "sim/text/status_text.h"

namespace {

// Exit statuses, as --help lists them.
constexpr int kClean = 0;
// The driver ran and the result is bad, as opposed to kBadInput, where the input stopped things
// before a verdict on the driver. Scripts can tell the two apart by the number.
constexpr int kRunFailed = 1;
constexpr int kBadInput = 2;

// Holds the command line's values, with the defaults set here. The optional members tell an option
// that was not given from one given with any value.
struct Options {
  std::string board = sim::ExampleBoard("desktop");
  bool json = false;
  bool dot = false;
  bool strict = false;
  fwsim::ReportOptions report;
  std::optional<UINT32> revision;
  bool fault_sweep = false;
  std::optional<std::string> status;
  std::optional<std::string> only;
  unsigned jobs = static_cast<unsigned>(sysconf(_SC_NPROCESSORS_ONLN));
  std::optional<std::string> accepted;
};

// Registers the options and binds them to the members of `options` by reference. Nothing is stored
// until the parse, so `options` must still be alive then.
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
      "cannot set up (a model it cannot build or install), and nothing of the driver ran. With --fault-sweep:\n"
      "0 every point survived or is accepted; 1 a point failed, or one accepted survived; 2 as above, or a\n"
      "bad --status, --only or accepted file.");
  app.add_option("board", options.board, "The board file (default: examples/desktop.toml, a desktop PC)");
  // The returned pointer is kept so that --dot can exclude it: both write to stdout, which carries
  // one form of output per run.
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
  // The exclusions given by name are looked up at once, so --trace, --effects, --pool and --strict
  // must be registered before this point. The pointer ties the options below to the sweep, and
  // giving one of them without --fault-sweep is a command line error.
  CLI::Option* sweep =
      app.add_flag("--fault-sweep", options.fault_sweep,
                   "Run the board once to count the driver's calls to every service that can fail, then once for "
                   "each call with that call failed, each in a child process; print each run's outcome against "
                   "the clean run (a crash, a leak, a firmware rule broken, a console device dropped, a tag "
                   "left) and 'N/M survived'; exit with 1 when a point fails")
          ->excludes(dot)
          ->excludes("--trace")
          ->excludes("--effects")
          ->excludes("--pool")
          ->excludes("--strict");
  // Taken as plain text here. Sweep turns the name into a status and refuses an unknown one.
  app.add_option("--status", options.status,
                 "With --fault-sweep: the status every failed call returns (default: EFI_OUT_OF_RESOURCES for "
                 "allocations, EFI_DEVICE_ERROR otherwise)")
      ->needs(sweep);
  app.add_option("--only", options.only, "With --fault-sweep: fail only this service's calls (e.g. AllocatePool)")
      ->needs(sweep);
  // The check applies to a value given on the command line, not to the default from Options.
  app.add_option("--jobs", options.jobs, "With --fault-sweep: runs at a time (default: the machine's cores)")
      ->check(CLI::PositiveNumber)
      ->needs(sweep);
  app.add_option("--accepted", options.accepted,
                 "With --fault-sweep: a file of accepted outcomes (tests/board/fault-sweep-accepted.toml): points "
                 "of this board it lists may fail; one it lists that survives fails the sweep")
      ->needs(sweep);
}

// Turns the command line into sweep options, runs the sweep and prints its result. Stdout gets the
// document or the table alone; progress and the closing summary go to stderr, so stdout can be
// piped.
int Sweep(const Options& options, const sim::BoardDescription& board) {
  fwsim::SweepOptions sweep;
  sweep.only = options.only;
  sweep.jobs = options.jobs;
  // The running count redraws its line, which would clutter a log, so it is shown only when stderr
  // is a terminal. Otherwise a single starting line is printed.
  sweep.progress = isatty(STDERR_FILENO) != 0;
  if (options.status) {
    // Resolved before anything runs, so a mistyped name costs no sweep.
    sweep.status = sim::StatusNamed(*options.status);
    if (!sweep.status) {
      std::fprintf(stderr, "fwsim: --status: %s is not a status name (EFI_DEVICE_ERROR, ...)\n",
                   options.status->c_str());
      return kBadInput;
    }
  }
  std::vector<fwsim::AcceptedOutcome> accepted;
  fwsim::SweepResult result;
  try {
    // The accepted file is read ahead of the sweep for the same reason: a mistake in it shows at
    // once and not after the last point.
    if (options.accepted) accepted = fwsim::ReadAcceptedOutcomes(*options.accepted);
    if (!sweep.progress) std::fprintf(stderr, "fwsim: fault sweep of %s, %u jobs\n", options.board.c_str(), sweep.jobs);
    result = fwsim::FaultSweep(options.board, board, sweep, accepted);
  } catch (const std::invalid_argument& error) {
    std::fprintf(stderr, "fwsim: %s\n", error.what());
    return kBadInput;
  }
  std::string out = options.json ? fwsim::SweepJson(result).dump(2) + "\n" : fwsim::SweepTable(result);
  std::fputs(out.c_str(), stdout);
  // The table already ends with these figures. They are repeated on stderr when stdout holds JSON,
  // which has no time in it, or when stderr is not a terminal and had no running count.
  if (options.json || !sweep.progress)
    std::fprintf(stderr, "fwsim: %zu/%zu survived in %.1f s\n", result.Survived(), result.points.size(),
                 result.seconds);
  return result.Failed() ? kRunFailed : kClean;
}

int Main(int argc, char** argv) {
  // Declared ahead of `app`, which keeps references to its members.
  Options options;
  CLI::App app("", "fwsim");
  Describe(app, options);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // The library reports --help as a ParseError too, with a success code, so that case must come
    // out as 0. Its own error numbers are folded into 2, the one status promised for a bad command
    // line.
    int status = app.exit(error);
    return status == static_cast<int>(CLI::ExitCodes::Success) ? kClean : kBadInput;
  }
  // Pool traffic is shown among the effects, so asking for it turns them on. This has to be
  // settled before Report reads the options.
  options.report.effects = options.report.effects || options.report.pool_traffic;

  sim::BoardFileResult file = sim::ReadBoardFile(options.board);
  if (!file.ok()) {
    // Prints all the errors found, so a board file can be mended in one go.
    for (const sim::BoardFileError& error : file.errors) std::fprintf(stderr, "%s\n", error.Text().c_str());
    std::fprintf(stderr, "fwsim: %s: %zu error%s, nothing was run\n", options.board.c_str(), file.errors.size(),
                 file.errors.size() == 1 ? "" : "s");
    return kBadInput;
  }
  // Overrides the board before either path is taken, so a sweep uses the same revision for its
  // clean run and its faulted ones.
  if (options.revision) file.board.firmware.system_table_revision = *options.revision;
  if (options.fault_sweep) return Sweep(options, file.board);

  // The board is moved into the run and must not be used after this line. The sweep returned
  // earlier with its own use of it.
  fwsim::BoardRun run(std::move(file.board));
  // The JSON report is the single source for the three output forms and for the exit status, so
  // what is printed and what is returned cannot disagree.
  nlohmann::ordered_json report = fwsim::Report(run, options.report);
  std::string out = options.json  ? report.dump(2) + "\n"
                    : options.dot ? fwsim::BoardGraph(report)
                                  : fwsim::TextReport(report);
  std::fputs(out.c_str(), stdout);
  // Warnings count only with --strict: a run with warnings but no failure exits with 0 without the
  // flag and with 1 when it is given.
  return fwsim::RunFailed(report) || (options.strict && fwsim::HasWarnings(report)) ? kRunFailed : kClean;
}

}  // namespace

// A board that was read can still ask for a model that cannot be set up: a bad board like an
// unreadable one while nothing of the driver has run, a failed run once it has. Anything else
// thrown is the simulator's own failure, and the run did not succeed.
int main(int argc, char** argv) {
  // Handlers are tried in order, so the one for SetUpError must stay ahead of the general one,
  // which gives 1 whether or not the driver had run.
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
