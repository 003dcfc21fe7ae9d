// fwsim's trace of the firmware calls the driver made, and the part of every report drawn from
// it: what the driver looked for and did not find.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "sim/board/board_file.h"
#include "sim/fwsim/board_run.h"
#include "sim/fwsim/report.h"
#include "tests/board/serial_board.h"

namespace {

using Json = nlohmann::ordered_json;

using board_test::kSerialBoard;

Json ReportOf(const std::string& text, bool trace) {
  sim::BoardFileResult file = sim::ReadBoardText(text, "board.toml");
  EXPECT_TRUE(file.ok()) << file.errors.front().Text();
  fwsim::BoardRun run(std::move(file.board));
  return fwsim::Report(run, {.trace = trace});
}

// The group's calls as their text lines: "LocateProtocol(HiiString, NULL, …) = EFI_SUCCESS".
std::vector<std::string> CallLines(const Json& group) {
  std::vector<std::string> lines;
  for (const Json& call : group["calls"]) {
    std::string line = call["service"].get<std::string>() + "(";
    for (size_t i = 0; i < call["arguments"].size(); ++i)
      line += (i == 0 ? "" : ", ") + call["arguments"][i].get<std::string>();
    lines.push_back(line + ") = " + call["result"].get<std::string>());
  }
  return lines;
}

const Json& GroupNamed(const Json& report, const std::string& step) {
  for (const Json& group : report["trace"])
    if (group["step"] == step) return group;
  static const Json kNone = {{"step", "(none)"}, {"calls", Json::array()}};
  ADD_FAILURE() << "no group " << step;
  return kNone;
}

TEST(TraceReport, GroupsTheDriversCallsByStartUpStepThenByEvent) {
  Json report = ReportOf(std::string(kSerialBoard) + "[platform]\n", true);
  std::vector<std::string> steps;
  for (const Json& group : report["trace"]) steps.push_back(group["step"]);
  std::vector<std::string> expected;
  for (int step = 1; step <= 19; ++step) expected.push_back("DriverEntry, start-up step " + std::to_string(step));
  expected.push_back("DriverEntry, after the start-up");
  expected.push_back("connect_all");
  EXPECT_EQ(steps, expected);
  EXPECT_EQ(CallLines(GroupNamed(report, "DriverEntry, start-up step 7")),
            (std::vector<std::string>{"LocateProtocol(HiiString, NULL, …) = EFI_SUCCESS",
                                      "LocateProtocol(HiiDatabase, NULL, …) = EFI_SUCCESS"}));
  EXPECT_EQ(CallLines(GroupNamed(report, "DriverEntry, start-up step 8")),
            (std::vector<std::string>{"looking for configuration table(DxeServicesTable) = EFI_NOT_FOUND"}));
}

TEST(TraceReport, LeavesOutWhatTheBoardsModelsCall) {
  // The board installs the watched interface; the driver's notification then finds it.
  Json report = ReportOf(
      std::string(kSerialBoard) + "[[event]]\naction = \"install\"\ninterface = \"watched_interface\"\n", true);
  EXPECT_EQ(CallLines(GroupNamed(report, "install")),
            (std::vector<std::string>{"LocateProtocol(WatchedProtocol, NULL, …) = EFI_SUCCESS",
                                      "CloseEvent(…) = EFI_SUCCESS"}));
}

TEST(TraceReport, IsPartOfTheReportOnlyWhenAskedFor) {
  EXPECT_FALSE(ReportOf(kSerialBoard, false).contains("trace"));
  EXPECT_TRUE(ReportOf(kSerialBoard, true).contains("trace"));
}

TEST(NotFoundReport, ListsTheLookupsThatFailedAndNeverSucceededLater) {
  struct Case {
    const char* what;
    std::string board;
    std::vector<std::pair<std::string, std::string>> listed;  // {looked_for, what} that must be there
    std::vector<std::pair<std::string, std::string>> not_listed;
  };
  const Case kCases[] = {
      {"a plain UEFI firmware",
       "",
       {{"configuration table", "DxeServicesTable"}, {"configuration table", "HobList"}},
       // The driver publishes the frequency itself when nobody has: it looked and then made it.
       {{"configuration table", "TscFrequency"}}},
      {"a PI firmware with its HOB list",
       "[platform]\n[platform.hob_list]\n",
       {{"configuration table", "DxeServicesTable"}, {"HOB", "TscFrequency"}},
       {{"configuration table", "HobList"}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    Json report = ReportOf(std::string(kSerialBoard) + c.board, false);
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const Json& miss : report["not_found"]) pairs.emplace_back(miss["looked_for"], miss["what"]);
    for (const auto& listed : c.listed)
      EXPECT_NE(std::find(pairs.begin(), pairs.end(), listed), pairs.end()) << listed.second;
    for (const auto& absent : c.not_listed)
      EXPECT_EQ(std::find(pairs.begin(), pairs.end(), absent), pairs.end()) << absent.second;
  }
}

}  // namespace
