// The report shows the fields of the firmware information region the driver found, read from the
// region's bytes by the simulator; a region the driver did not find shows none.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "sim/board/board_file.h"
#include "sim/fwsim/board_run.h"
#include "sim/fwsim/report.h"

namespace {

using Json = nlohmann::ordered_json;

// The dates and the time are unquoted TOML values, which the report gives back as strings. No
// ccb_version is set, so that the report has an absent field to show.
constexpr char kLayout[] = R"(
size = 0x2000
base = 0x60000000
[map]
offset = 0
[[region]]
type = "firmware-info"
offset = 0x1000
[region.fields]
build_date = 2023-05-17
build_time = 09:05:07
texts = ["TRV.1.04.0217", "Tervane L-14 Rev B", "EC 1.7.3"]
version = "1.04.0217"
product = "L-14"
release_date = 2023-06-01
)";

class FirmwareInformationReport : public testing::Test {
 protected:
  FirmwareInformationReport() {
    std::filesystem::create_directories(directory_);
    std::ofstream(directory_ / "layout.toml") << kLayout;
  }
  ~FirmwareInformationReport() override { std::filesystem::remove_all(directory_); }

  // The board text is never written to disk; the path passed with it lies in the directory that
  // holds layout.toml, which the text names without a directory.
  Json Region(bool hash_protocol) {
    sim::BoardFileResult file =
        sim::ReadBoardText(std::string("format = 1\n[flash]\nlayout = \"layout.toml\"\nhash_protocol = ") +
                               (hash_protocol ? "true" : "false") + "\n",
                           (directory_ / "board.toml").string());
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list of errors.
    EXPECT_TRUE(file.ok()) << file.errors.front().Text();
    fwsim::BoardRun run(std::move(file.board));
    return fwsim::Report(run, {})["strings"]["firmware_information_region"];
  }

  // The process id keeps test processes running at the same time out of each other's directory. As
  // a member it is initialised before the constructor's body uses it.
  const std::filesystem::path directory_ =
      std::filesystem::temp_directory_path() / ("firmware_information_report_" + std::to_string(::getpid()));
};

TEST_F(FirmwareInformationReport, ShowsTheFieldsOfTheRegionTheDriverFound) {
  const Json region = Region(true);
  // Must stop the test: looking up a key in a const null value throws, which would hide the reason
  // for the failure.
  ASSERT_TRUE(region.is_object()) << region.dump();
  EXPECT_EQ(region["version"], "1.04.0217");
  EXPECT_EQ(region["product"], "L-14");
  // A field the layout leaves out is still a key of the report, with null as its value.
  EXPECT_TRUE(region["ccb_version"].is_null());
  EXPECT_EQ(region["build_date"], "2023-05-17");
  EXPECT_EQ(region["build_time"], "09:05:07");
  EXPECT_EQ(region["release_date"], "2023-06-01");
  EXPECT_EQ(region["texts"], Json::array({"TRV.1.04.0217", "Tervane L-14 Rev B", "EC 1.7.3"}));
}

TEST_F(FirmwareInformationReport, ShowsNoneWhenTheDriverFoundNone) {
  // Without the hash protocol the driver takes no region at all.
  EXPECT_TRUE(Region(false).is_null());
}

}  // namespace
