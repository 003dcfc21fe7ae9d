// fwsim's warnings: what a run shows the board is likely missing or got wrong though no firmware
// rule was broken, each naming its cause; `--strict` turns them into a failed run.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "sim/board/board_file.h"
#include "sim/fwsim/board_run.h"
#include "sim/fwsim/report.h"
#include "tools/flashmap/guid.h"
#include "tools/flashmap/image.h"

namespace {

using Json = nlohmann::ordered_json;
using testing::HasSubstr;

constexpr char kSerialPath[] = "PciRoot(0x0)/Pci(0x1F,0x0)/Acpi(PNP0501,0x0)";

// A serial console whose ConOut names `conout`, and what else the board says.
std::string SerialBoard(const std::string& conout, const std::string& more = "") {
  return std::string("format = 1\n[[device]]\nkind = \"text\"\npath = \"") + kSerialPath +
         "\"\noffers = [\"input\", \"output\"]\n[console_variables.ConOut]\npaths = [\"" + conout +
         "\"]\n[[event]]\naction = \"connect_all\"\n" + more;
}

Json ReportOf(const std::string& text, const std::string& file) {
  sim::BoardFileResult board = sim::ReadBoardText(text, file);
  EXPECT_TRUE(board.ok()) << board.errors.front().Text();
  fwsim::BoardRun run(std::move(board.board));
  Json report = fwsim::Report(run, {});
  EXPECT_FALSE(fwsim::RunFailed(report)) << report["faults"].dump();
  return report;
}

std::vector<std::string> WarningTexts(const Json& report) {
  std::vector<std::string> texts;
  for (const Json& warning : report["warnings"]) texts.push_back(warning["warning"]);
  return texts;
}

// A 64 KiB image with a data region, written beside the board; `stale` changes a byte of the
// region after its digest was taken.
class FlashWarnings : public testing::Test {
 protected:
  FlashWarnings() {
    std::filesystem::create_directories(directory_);
    flashmap::Layout layout;
    layout.size = 0x10000;
    layout.base = 0x60000000;
    flashmap::Region data;
    data.type = *flashmap::RegionTypeNamed("data");
    data.offset = 0x1000;
    data.size = 0x1000;
    data.fill = 0x5A;
    layout.regions.push_back(data);
    image_ = flashmap::BuildImage(layout);
  }
  ~FlashWarnings() override { std::filesystem::remove_all(directory_); }

  Json Run(bool stale, bool hash_protocol) {
    std::vector<uint8_t> image = image_;
    if (stale) image[0x1800] ^= 0xFF;
    std::ofstream(directory_ / "flash.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    return ReportOf(SerialBoard(kSerialPath, "[flash]\nimage = \"flash.bin\"\nbase = 0x60000000\nhash_protocol = " +
                                                 std::string(hash_protocol ? "true" : "false") + "\n"),
                    (directory_ / "board.toml").string());
  }

  const std::filesystem::path directory_ =
      std::filesystem::temp_directory_path() / ("warnings_report_" + std::to_string(::getpid()));
  std::vector<uint8_t> image_;
};

TEST(ConsoleVariableWarnings, AnInstanceThatMatchesNoDeviceIsNamedWithTheDeviceMeant) {
  struct Case {
    const char* what;
    std::string conout;
    std::vector<std::string> warnings;
  };
  const Case kCases[] = {
      {"the device itself", kSerialPath, {}},
      {"the controller the device lies under", "PciRoot(0x0)/Pci(0x1F,0x0)", {}},
      {"a USB class, which names no place", "UsbClass(0xFFFF,0xFFFF,0x3,0x1,0x1)", {}},
      {"one node off",
       "PciRoot(0x0)/Pci(0x1F,0x0)/Acpi(PNP0501,0x1)",
       {"ConOut names PciRoot(0x0)/Pci(0x1F,0x0)/Serial(0x1), which matches no device on the board; did you mean "
        "PciRoot(0x0)/Pci(0x1F,0x0)/Serial(0x0)?"}},
      {"nothing like it",
       "PciRoot(0x0)/Pci(0x3,0x0)/AcpiAdr(0x80010100)",
       {"ConOut names PciRoot(0x0)/Pci(0x3,0x0)/AcpiAdr(0x80010100), which matches no device on the board"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    Json report = ReportOf(SerialBoard(c.conout), "board.toml");
    EXPECT_EQ(WarningTexts(report), c.warnings);
    EXPECT_EQ(fwsim::HasWarnings(report), !c.warnings.empty());
  }
}

TEST_F(FlashWarnings, AFailedRegionLookupIsGivenWithItsReason) {
  EXPECT_EQ(WarningTexts(Run(false, true)), std::vector<std::string>{});

  Json stale = Run(true, true);
  ASSERT_EQ(stale["warnings"].size(), 1u);
  EXPECT_EQ(stale["warnings"][0]["section"], "flash");
  EXPECT_THAT(WarningTexts(stale)[0],
              HasSubstr("flash region data (instance 1): the driver's lookup gave EFI_SECURITY_VIOLATION in "
                        "DriverEntry, start-up step 9: entry 1's digest does not match the region's bytes"));

  Json unhashed = Run(false, false);
  ASSERT_FALSE(unhashed["warnings"].empty());
  EXPECT_THAT(WarningTexts(unhashed)[0], HasSubstr("gave EFI_NOT_READY"));
  EXPECT_THAT(WarningTexts(unhashed)[0], HasSubstr("the board has no hash protocol"));
}

TEST_F(FlashWarnings, WithoutAHashProtocolNoDigestIsSaidToMatch) {
  EXPECT_EQ(Run(false, true)["flash"]["device_map"]["entries"][0]["digest"], "matches");
  EXPECT_EQ(Run(false, false)["flash"]["device_map"]["entries"][0]["digest"], "unchecked, no hash protocol");
}

}  // namespace
