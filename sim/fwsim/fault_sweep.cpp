/*
 * Tests how the driver copes with failing calls by running the board once clean and then once per
 * failable call with that call made to fail. The clean run's counts are spread into a list of
 * points, and each point runs in a forked child that inherits the clean state through copied
 * memory. A child judges its own run and writes the verdict as JSON to a temporary file, which the
 * parent reads after reaping it. Results go back by point index, so the order in which children
 * end does not matter. Accepted outcomes are matched last, once every point has its result.
 */
#include "sim/fwsim/fault_sweep.h"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <map>
#include <stdexcept>

#include "sim/fwsim/fault_sweep_judge.h"

namespace fwsim {

namespace {

// Far beyond any board's run, even under the sanitizers: a point that takes longer hangs.
constexpr unsigned kPointSeconds = 120;

using Json = nlohmann::ordered_json;

// A child's outcome and what it printed on stderr, in files the parent reads once it has ended
// (a pipe could fill before the parent reads it).
struct Child {
  size_t point;
  std::FILE* outcome;
  std::FILE* errors;
};

// Rewinds first because the child wrote through the same open file, whose offset it shares with
// the parent. Closing the file here also deletes it, so a file can be read once.
std::string ReadAll(std::FILE* file) {
  std::rewind(file);
  std::string text;
  char buffer[4096];
  for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, got);
  std::fclose(file);
  return text;
}

// In the child: the faulted run and its judgement, as JSON.
Json RunPoint(const sim::BoardDescription& board, const sim::CallFailurePlan& point, const RunState& clean) {
  // An exception becomes an ordinary failure in the same two-key JSON, so the child still exits
  // with 0 and Collect needs no separate case for it.
  try {
    WatchedRun run = Watch(board, point);
    Judgement judgement = Judge(clean, run.state, IsRelease(point.service));
    if (!run.injected) judgement.failures.push_back("the call never came: the run went otherwise than the clean run");
    return {{"failures", judgement.failures}, {"expected", judgement.expected}};
  } catch (const std::exception& error) {
    return {{"failures", {std::string("the run stopped: ") + error.what()}}, {"expected", Json::array()}};
  }
}

// Must not return: the child would otherwise carry on in the parent's loop and fork children of
// its own.
[[noreturn]] void ChildMain(const sim::BoardDescription& board, const sim::CallFailurePlan& point,
                            const RunState& clean, const Child& child) {
  // Set in the child because a pending alarm is not inherited across fork. SIGALRM's default
  // action ends a hung run, and SignalName turns that signal into a time-out message.
  alarm(kPointSeconds);
  dup2(fileno(child.errors), STDERR_FILENO);
  const std::string text = RunPoint(board, point, clean).dump();
  const bool written = std::fwrite(text.data(), 1, text.size(), child.outcome) == text.size();
  // _exit: the parent's buffered output and its destructors are not the child's to run.
  _exit(written && std::fflush(child.outcome) == 0 ? 0 : 1);
}

std::string SignalName(int signal) {
  // A time-out is told apart by its signal. Other signals get their abbreviation with the prefix
  // put back, as "SEGV" becomes "SIGSEGV", or their number when the C library has no abbreviation.
  if (signal == SIGALRM) return "did not end within " + std::to_string(kPointSeconds) + " s";
  const char* abbreviation = sigabbrev_np(signal);
  return abbreviation == nullptr ? "signal " + std::to_string(signal) : std::string("SIG") + abbreviation;
}

// The first line the child wrote on stderr: the simulator's message when it stopped itself.
std::string FirstLine(const std::string& text) {
  // Without a newline `end` is npos, and substr then gives the whole text.
  size_t end = text.find('\n');
  return text.substr(0, end);
}

void Collect(PointOutcome& outcome, int status, const Child& child) {
  std::string errors = ReadAll(child.errors);
  std::string text = ReadAll(child.outcome);
  // Exit status 0 means the JSON was written and flushed in full, so it can be parsed. With any
  // other ending the outcome file may be empty or cut short, and its text is dropped.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    Json judged = Json::parse(text);
    outcome.failures = judged["failures"].get<std::vector<std::string>>();
    outcome.expected = judged["expected"].get<std::vector<std::string>>();
    return;
  }
  outcome.crash =
      WIFSIGNALED(status) ? SignalName(WTERMSIG(status)) : "exit status " + std::to_string(WEXITSTATUS(status));
  if (!errors.empty()) outcome.crash += ": " + FirstLine(errors);
}

// The carriage return redraws the same terminal line, which FaultSweep ends with a newline when it
// is done.
void ShowProgress(const SweepOptions& options, size_t done, size_t total) {
  if (options.progress) std::fprintf(stderr, "\rfault sweep: %zu/%zu points", done, total);
}

}  // namespace

size_t SweepResult::Survived() const {
  size_t survived = 0;
  for (const PointOutcome& point : points) survived += !point.Failed();
  return survived;
}

size_t SweepResult::Accepted() const {
  size_t accepted = 0;
  for (const PointOutcome& point : points) accepted += point.Failed() && point.accepted.has_value();
  return accepted;
}

// Survived and accepted points never overlap, so their sum can be held against the total: of 10
// points with 8 survived and 1 accepted, 9 < 10 and the sweep fails. A stale entry fails it even
// when no point did.
bool SweepResult::Failed() const { return Survived() + Accepted() < points.size() || !stale.empty(); }

std::string BoardStem(const std::string& board_file) { return std::filesystem::path(board_file).stem().string(); }

SweepResult FaultSweep(const std::string& board_file, const sim::BoardDescription& board, const SweepOptions& options,
                       const std::vector<AcceptedOutcome>& accepted) {
  const auto began = std::chrono::steady_clock::now();
  SweepResult result;
  result.board = board_file;
  WatchedRun clean_run = Watch(board, std::nullopt);
  const RunState& clean = clean_run.state;
  result.counts = clean_run.counts;
  if (options.only) {
    auto only = result.counts.find(*options.only);
    if (only == result.counts.end())
      throw std::invalid_argument("the driver makes no call to " + *options.only + " that can fail on this board");
    // The pair is copied into the initializer list before the map's old contents go, so the
    // iterator into that same map is still good when read.
    result.counts = {*only};
  }
  // Calls are numbered from 1: a count of 3 for a service gives points 1, 2 and 3. The list is
  // complete before the first fork and does not grow afterwards.
  for (const auto& [service, count] : result.counts)
    for (size_t k = 1; k <= count; ++k)
      result.points.emplace_back().point = {service, k, options.status.value_or(sim::PlausibleFailure(service))};

  std::fflush(nullptr);  // nothing buffered is written twice by a child
  std::map<pid_t, Child> running;
  size_t next = 0;
  size_t done = 0;
  ShowProgress(options, done, result.points.size());
  while (next < result.points.size() || !running.empty()) {
    // A job count of 0 is taken as 1. Otherwise no child would start and waitpid would fail for
    // want of one.
    while (next < result.points.size() && running.size() < std::max(options.jobs, 1U)) {
      Child child{next, std::tmpfile(), std::tmpfile()};
      if (child.outcome == nullptr || child.errors == nullptr) throw std::runtime_error("no temporary file");
      pid_t pid = fork();
      if (pid < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
      if (pid == 0) ChildMain(board, result.points[next].point, clean, child);
      running.emplace(pid, child);
      ++next;
    }
    int status = 0;
    // Takes whichever child ends first, hence the map from process to point. Waiting in start
    // order would leave a slot idle behind a slow run.
    pid_t ended = waitpid(-1, &status, 0);
    if (ended < 0) throw std::runtime_error(std::string("waitpid: ") + std::strerror(errno));
    auto child = running.find(ended);
    if (child == running.end()) continue;
    Collect(result.points[child->second.point], status, child->second);
    running.erase(child);
    ShowProgress(options, ++done, result.points.size());
  }
  if (options.progress) std::fputc('\n', stderr);

  // Accepted outcomes are of the plausible statuses.
  const std::string stem = BoardStem(board_file);
  // With a status override the list is taken as empty, so entries neither excuse a failure nor
  // turn stale.
  for (const AcceptedOutcome& entry : options.status ? std::vector<AcceptedOutcome>{} : accepted) {
    // Entries for another board or for a service left out by `only` were not put to the test here,
    // and must not be counted as stale.
    if (entry.board != stem || (options.only && entry.service != *options.only)) continue;
    bool fails = false;
    for (PointOutcome& point : result.points)
      if (point.point.service == entry.service && point.point.call == entry.call && point.Failed()) {
        point.accepted = entry.reason;
        fails = true;
      }
    // An entry whose call number is beyond the clean run's count matches no point and so is stale
    // too: call 9 of a service called 5 times, for example.
    if (!fails) result.stale.push_back(entry);
  }
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  return result;
}

}  // namespace fwsim
