// fwsim's timing part: the driver's start-up step by step and each event on the simulated clock,
// adding up to what the hardware accesses of the run cost, the same on every run.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>

#include "sim/board/board_file.h"
#include "sim/board/sections.h"
#include "sim/fwsim/board_run.h"
#include "sim/fwsim/report.h"
#include "tests/board/serial_board.h"

namespace {

using Json = nlohmann::ordered_json;

std::unique_ptr<fwsim::BoardRun> RunBoard(const std::string& text) {
  sim::BoardFileResult file = sim::ReadBoardText(text, "board.toml");
  EXPECT_TRUE(file.ok()) << file.errors.front().Text();
  return std::make_unique<fwsim::BoardRun>(std::move(file.board));
}

std::unique_ptr<fwsim::BoardRun> RunExample(const char* name) {
  sim::BoardFileResult file = sim::ReadBoardFile(sim::ExampleBoard(name));
  EXPECT_TRUE(file.ok()) << file.errors.front().Text();
  return std::make_unique<fwsim::BoardRun>(std::move(file.board));
}

uint64_t Ns(const Json& value) { return value.get<uint64_t>(); }

// On every shipped board the steps fill the start-up, the start-up and the registration after it
// fill the entry, each event begins where the step before it ended, and a second run tells the
// same times.
TEST(TimingReport, StepsAndEventsFollowOneAnotherOnTheClockTheSameOnEveryRun) {
  for (const char* board : {"desktop", "two-skus", "spi-flash", "smm-server", "laptop-usb-hotplug"}) {
    SCOPED_TRACE(board);
    const Json timing = fwsim::Report(*RunExample(board), {})["timing"];
    const Json& entry = timing["entry"];
    uint64_t steps = 0;
    size_t number = 0;
    for (const Json& step : entry["steps"]) {
      EXPECT_EQ(step["step"], ++number);
      EXPECT_FALSE(step["name"].is_null()) << "step " << number << " has no name";
      steps += Ns(step["ns"]);
    }
    EXPECT_EQ(number, 19u) << "every step of the start-up ran";
    EXPECT_EQ(steps, Ns(entry["startup_ns"]));
    EXPECT_EQ(Ns(entry["startup_ns"]) + Ns(entry["after_startup_ns"]), Ns(entry["ns"]));
    uint64_t ended = Ns(entry["began_ns"]) + Ns(entry["ns"]);
    for (const Json& event : timing["events"]) {
      EXPECT_EQ(Ns(event["began_ns"]), ended) << event["action"];
      ended = Ns(event["began_ns"]) + Ns(event["ns"]);
    }
    EXPECT_EQ(fwsim::Report(*RunExample(board), {})["timing"], timing);
  }
}

// The measurement waits for 1193 clocks of the 8254, at least 1193 / 1193182 s, and only the
// timer step waits for it.
TEST(TimingReport, TheTscStepTakesTheTimersIntervalWhenItMeasures) {
  const Json timing = fwsim::Report(*RunExample("desktop"), {})["timing"];
  ASSERT_EQ(timing["tsc_frequency_source"], "measured");
  const Json& tsc = timing["entry"]["steps"][3];
  EXPECT_EQ(tsc["name"], "TscFrequencyStartup");
  EXPECT_GE(Ns(tsc["ns"]), 1193ULL * 1'000'000'000 / 1'193'182);
  EXPECT_GT(Ns(tsc["ns"]) * 2, Ns(timing["entry"]["startup_ns"])) << "the wait is most of the start-up";
}

// With no flash, SPI part or hash protocol, and no Stall, the entry's time is its port and
// register accesses at the board's costs, each counted once: the desktop's, with its trace hub.
TEST(TimingReport, TheEntryTakesWhatItsAccessesCostAtTheBoardsCosts) {
  std::ifstream desktop(sim::ExampleBoard("desktop"));
  const std::string board((std::istreambuf_iterator<char>(desktop)), std::istreambuf_iterator<char>());
  const std::string costs = "\n[costs]\nport_access_ns = 997\nmmio_read_ns = 307\nmmio_write_ns = 101\n";
  std::unique_ptr<fwsim::BoardRun> run = RunBoard(board + costs);
  const Json report = fwsim::Report(*run, {.effects = true});
  const Json& timing = report["timing"];
  EXPECT_EQ(timing["costs"], (Json{{"port_access_ns", 997},
                                   {"mmio_read_ns", 307},
                                   {"mmio_write_ns", 101},
                                   {"spi_clock_hz", 20'000'000},
                                   {"hash_mb_per_second", 200}}));
  uint64_t ns = 0;
  std::set<std::string> kinds;
  for (const Json& effect : report["run"][0]["effects"]) {
    const std::string kind = effect["kind"];
    if (kind == "in" || kind == "out") ns += 997;
    if (kind == "mmio-rd") ns += 307;
    if (kind == "mmio-wr") ns += 101;
    kinds.insert(kind);
  }
  for (const char* kind : {"in", "out", "mmio-rd", "mmio-wr"}) EXPECT_TRUE(kinds.contains(kind)) << kind;
  EXPECT_EQ(Ns(timing["entry"]["ns"]), ns);
}

TEST(TimingReport, TheTextShowsTheCostsAndEveryStepByName) {
  std::unique_ptr<fwsim::BoardRun> run = RunBoard(board_test::kSerialBoard);
  const Json report = fwsim::Report(*run, {});
  const std::string text = fwsim::TextReport(report);
  EXPECT_NE(text.find("\nCosts: port access 1000 ns, MMIO read 300 ns, MMIO write 100 ns, SPI clock 20000000 Hz, "
                      "SHA-256 200 MB/s\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\n== Time on the simulated clock\n  TSC frequency: measured against the 8254\n"),
            std::string::npos)
      << text;
  for (const Json& step : report["timing"]["entry"]["steps"]) {
    char line[64];
    std::snprintf(line, sizeof line, "\n    %3zu %s ", step["step"].get<size_t>(),
                  step["name"].get<std::string>().c_str());
    EXPECT_NE(text.find(line), std::string::npos) << line;
  }
  EXPECT_NE(text.find("\n  connect_all "), std::string::npos) << text;
}

}  // namespace
