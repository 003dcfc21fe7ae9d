// A board's platform services reach the driver, and fwsim's report says what the driver made of
// them: the tables it published, the shared interfaces it found or created, the PCD values
// written and its pointer registrations.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "boot/runtime_pointers.h"
#include "flash/flash_device.h"
#include "flash/flash_regions.h"
#include "flash/spi_controller.h"
#include "platform/boot_script.h"
#include "platform/tables/tsc_frequency.h"
#include "sim/board/board_file.h"
#include "sim/fwsim/board_run.h"
#include "sim/fwsim/report.h"
#include "tests/board/serial_board.h"
#include "tests/support/simulated_firmware_test.h"

namespace {

using Json = nlohmann::ordered_json;

using board_test::kSerialBoard;

// The board's file text: a serial console and `platform`, a [platform] section and its tables.
std::unique_ptr<fwsim::BoardRun> RunBoard(const std::string& platform, const std::string& events = "") {
  // The extra events go right behind connect_all, so they run after it in the order given. The
  // platform text comes last and may open as many sections as it likes.
  sim::BoardFileResult file = sim::ReadBoardText(kSerialBoard + events + platform, "board.toml");
  // The streamed text is evaluated only when the check fails, so front() is not reached with an
  // empty error list.
  EXPECT_TRUE(file.ok()) << file.errors.front().Text();
  return std::make_unique<fwsim::BoardRun>(std::move(file.board));
}

// The report of a run that broke no firmware rule and left no pool behind.
Json CleanReport(const fwsim::BoardRun& run, bool effects = false) {
  // Effects are off unless a test reads them. Only the TSC test does, to see which ports were
  // touched.
  Json report = fwsim::Report(run, {.effects = effects});
  // A failed run prints the whole report and the caller still goes on, so its own checks show what
  // else differs.
  EXPECT_FALSE(fwsim::RunFailed(report)) << report.dump(2);
  return report;
}

// Finds the first entry whose guid field, which holds a known table's name, matches. With no match
// it gives a JSON null, which is what a case expecting no table compares against.
Json TableNamed(const Json& report, const std::string& guid) {
  for (const Json& table : report["configuration_tables"])
    if (table["guid"] == guid) return table;
  return nullptr;
}

TEST(PlatformReport, TheTscFrequencyTableComesFromTheBoardsTableItsHobOrAMeasurementAsTheTimingPartSays) {
  struct Case {
    const char* what;
    std::string platform;
    Json table;  // the TscFrequency entry; null when none is published
    bool timer_used;
    const char* source;  // as the timing part tells it
  };
  const std::string kHob2400MHz =
      "[[platform.hob_list.guid_hob]]\nguid = \"DBA6A7E3-BB57-4BE7-8AF8-D578DB7E5687\"\nhex = \"00 18 0D 8F 00 00 00 "
      "00\"\n";
  const Case kCases[] = {
      {"a HOB from PEI",
       "[platform]\ntsc_hz = 3_000_000_000\n" + kHob2400MHz,
       {{"guid", "TscFrequency"}, {"installed_by", "driver"}, {"frequency_hz", 2'400'000'000u}},
       false,
       "hob"},
      {"a table already installed, and the HOB too",
       "[platform]\ntsc_hz = 3_000_000_000\n" + kHob2400MHz +
           "[[platform.configuration_table]]\nguid = \"TscFrequency\"\nhex = \"00 A0 72 4E 18 09 00 00\"\n",
       {{"guid", "TscFrequency"}, {"installed_by", "board"}, {"frequency_hz", 10'000'000'000'000u}},
       false,
       "table"},
      {"a measurement",
       "[platform]\ntsc_hz = 3_000_000_000\n",
       {{"guid", "TscFrequency"}, {"installed_by", "driver"}, {"frequency_hz", 3'000'000'000u}},
       true,
       "measured"},
      {"a measurement on an 8254 that never runs out", "[platform]\npit_clock_hz = 0\n", nullptr, true, "measured"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<fwsim::BoardRun> run = RunBoard(c.platform);
    Json report = CleanReport(*run, true);
    EXPECT_EQ(TableNamed(report, "TscFrequency"), c.table);
    bool timer_used = false;
    for (const Json& effect : report["run"][0]["effects"])
      timer_used = timer_used || effect["text"].get<std::string>().starts_with("port 0x0042");
    EXPECT_EQ(timer_used, c.timer_used);
    EXPECT_EQ(report["timing"]["tsc_frequency_source"], c.source);
  }
}

TEST(PlatformReport, TheTextReportShowsWhatTheDriverPublished) {
  std::unique_ptr<fwsim::BoardRun> run = RunBoard("[platform]\ntsc_hz = 1_800_000_000\n");
  std::string text = fwsim::TextReport(CleanReport(*run));
  // Heading and row are searched as one string, so the row must directly follow its heading, and
  // the leading newline ties the heading to the start of a line.
  EXPECT_NE(text.find("\n== Configuration tables\n  TscFrequency   published by the driver: 1800000000 Hz\n"),
            std::string::npos)
      << text;
  // The search stops at the number sign because the handle's number is not what this test is
  // about.
  EXPECT_NE(text.find("\n== Shared interfaces\n  SharedList     #"), std::string::npos) << text;
}

// The DXE services table of a board with flash has a name longer than the column it heads.
TEST(PlatformReport, ATableNameLongerThanItsColumnStaysApartFromWhatFollows) {
  std::unique_ptr<fwsim::BoardRun> run = RunBoard("[flash]\n");
  std::string text = fwsim::TextReport(CleanReport(*run));
  EXPECT_NE(text.find("\n  DxeServicesTable from the board\n"), std::string::npos) << text;
}

// The board has a runtime image and a registry, which together lead to a registration in the test
// of the registry's arrival below. Here the driver runs inside SMM and must make no call.
TEST(PlatformReport, InsideSmmTheListIsMadeInSmramAndNoPointerIsRegistered) {
  std::unique_ptr<fwsim::BoardRun> run =
      RunBoard("[platform]\nsmm = \"inside\"\ndriver_image = \"runtime\"\npointer_registry = \"present\"\n");
  Json report = CleanReport(*run);
  const Json& interfaces = report["shared_interfaces"];
  // Stops the test on a wrong count, because indexing a const array past its end is undefined.
  ASSERT_EQ(interfaces.size(), 2u);
  EXPECT_EQ(interfaces[0], (Json{{"interface", "SharedList"},
                                 {"database", "smm"},
                                 {"handle", "#1"},
                                 {"installed_by", "driver"},
                                 {"empty", true}}));
  // The shared state goes to the boot services database even when the list beside it is in the SMM
  // one.
  EXPECT_EQ(interfaces[1]["interface"], "SharedState");
  EXPECT_EQ(interfaces[1]["database"], "boot_services");
  // An empty array means that a registry exists and was not called. Without a registry the whole
  // section is null.
  EXPECT_EQ(report["pointer_registry"]["calls"], Json::array());
  EXPECT_EQ(report["platform"]["smm"], "inside");
}

TEST(PlatformReport, ASharedStateRecordAnotherModuleMadeIsFoundAndKept) {
  // Non-zero bytes near both ends make a record that was cleared or built anew differ from the one
  // the board installed.
  const std::string bytes = "02000101000000000000000000000000000000000000FF00";
  std::unique_ptr<fwsim::BoardRun> run =
      RunBoard("[[platform.interface]]\nguid = \"SharedState\"\nhex = \"" + bytes + "\"\n");
  Json report = CleanReport(*run);
  const Json& interfaces = report["shared_interfaces"];
  ASSERT_EQ(interfaces.size(), 2u);
  // The driver still creates the list, since the board supplies only the state record: each
  // interface is looked up by itself.
  EXPECT_EQ(interfaces[0]["installed_by"], "driver");
  EXPECT_EQ(interfaces[1], (Json{{"interface", "SharedState"},
                                 {"database", "boot_services"},
                                 {"handle", "#2"},
                                 {"installed_by", "board"},
                                 {"bytes", bytes}}));
}

// A runtime image hands the registry the address of its own pointer to the registry, once the
// registry is there; a boot services image never does.
TEST(PlatformReport, ARuntimeImageRegistersItsPointerWhenTheRegistryArrives) {
  const std::string install = "[[event]]\naction = \"install\"\ninterface = \"pointer_registry\"\n";
  for (const char* image : {"runtime", "boot_services"}) {
    SCOPED_TRACE(image);
    std::unique_ptr<fwsim::BoardRun> run =
        RunBoard("[platform]\ndriver_image = \"" + std::string(image) + "\"\n", install);
    Json report = CleanReport(*run);
    // Entry 0 precedes the board's events and entry 1 is connect_all, so the added install event
    // is entry 2.
    const Json& arrival = report["run"][2];
    EXPECT_EQ(arrival["action"], "install");
    EXPECT_EQ(arrival["interface"], "pointer_registry");
    // The handle is taken from the install's own result instead of being fixed here, then must
    // turn up both in the registry section and in the registered pointer's description.
    std::string handle = arrival["results"][0]["handle"];
    EXPECT_EQ(arrival["results"][0]["status"], "EFI_SUCCESS");
    EXPECT_EQ(report["pointer_registry"]["handle"], handle);
    // Starts as an empty array because a default Json is null, which would not equal the empty
    // list expected for the boot services image.
    Json calls = Json::array();
    // The conversion to std::string makes this compare characters. Two C strings would be compared
    // by address.
    if (std::string(image) == "runtime")
      calls.push_back({{"call", "register"},
                       {"variable", "driver state"},
                       {"holds", "the PointerRegistry interface on " + handle}});
    EXPECT_EQ(report["pointer_registry"]["calls"], calls);
  }
  EXPECT_EQ(CleanReport(*RunBoard(""))["pointer_registry"], nullptr);
}

// The database holds the driver's tokens as the platform build declares them, whichever of them
// the board declares itself: the driver publishes its boot script record in every one.
TEST(PlatformReport, EveryPcdDatabaseHoldsTheDriversTokensWhetherTheBoardNamesThemOrNot) {
  const std::string record = "[[platform.pcd.token]]\nspace = \"BootScriptTokenSpace\"\ntype = \"UINT64\"\nvalue = 0\n";
  const std::string flash = "[[platform.pcd.token]]\nspace = \"CBDEF572-719D-426E-8A43-75AE913CFFB2\"\n";
  const std::string own = "[[platform.pcd.token]]\nspace = \"5ACEA000-0001-0001-0102-030405060708\"\n";
  const struct {
    const char* what;
    std::string platform;
    size_t own_tokens;  // of the board's own, beside the driver's
  } kCases[] = {
      {"none of them", "[platform.pcd]\n", 0},
      {"the records' tokens", record + "number = 0x30000\n" + record + "number = 0x30001\n", 0},
      {"the selected flash part's token", flash + "number = 0x20000001\ntype = \"UINT32\"\nvalue = 0\n", 0},
      {"a token of its own beside", own + "number = 1\ntype = \"UINT8\"\nvalue = 1\n", 1},
  };
  const Json driver_tokens = CleanReport(*RunBoard(kCases[0].platform))["platform"]["pcd_tokens"];
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    Json report = CleanReport(*RunBoard(c.platform));
    EXPECT_EQ(report["platform"]["pcd_tokens"].get<size_t>(), driver_tokens.get<size_t>() + c.own_tokens);
    const Json& records = report["boot_script"]["records"];
    ASSERT_EQ(records.size(), 2u) << report["boot_script"].dump(2);
    EXPECT_EQ(records[0]["created_by"], "driver");
    EXPECT_EQ(records[1], (Json{{"side", "SMM"}, {"token", "0x30001"}, {"published", false}}));
  }
}

TEST(PlatformReport, PcdValuesWrittenAreListedInTheirTypes) {
  EXPECT_EQ(CleanReport(*RunBoard(""))["pcd"], nullptr) << "no PCD protocol";

  // A value of the driver's flash support, two of another space and the boot script records'
  // tokens; the driver records the generic SFDP part's token when no part answers.
  const std::string token = "[[platform.pcd.token]]\nspace = \"CBDEF572-719D-426E-8A43-75AE913CFFB2\"\n";
  const std::string other = "[[platform.pcd.token]]\nspace = \"5ACEA000-0001-0001-0102-030405060708\"\n";
  const std::string record = "[[platform.pcd.token]]\nspace = \"BootScriptTokenSpace\"\ntype = \"UINT64\"\nvalue = 0\n";
  std::unique_ptr<fwsim::BoardRun> run = RunBoard(token + "number = 0x20000001\ntype = \"UINT32\"\nvalue = 0\n" +
                                                  other + "number = 2\ntype = \"BOOLEAN\"\nvalue = false\n" + other +
                                                  "number = 3\ntype = \"VOID*\"\nhex = \"00\"\n"
                                                  "max_size = 4\n" +
                                                  record + "number = 0x30000\n" + record + "number = 0x30001\n");
  // The driver publishes its boot script record, at an address that differs from run to run.
  const Json published = {
      {"space", "BootScriptTokenSpace"}, {"token", "0x30000"}, {"type", "UINT64"}, {"value", "<record address>"}};
  const std::string name = "FlashDeviceInfoTokenSpace";
  const Json flash_part = {{"space", name}, {"token", "0x20000001"}, {"type", "UINT32"}, {"value", "0x12345678"}};
  EXPECT_EQ(CleanReport(*run)["pcd"]["writes"], (Json{published, flash_part}));

  // As a service records its choices, and withdraws a record: 0 is shown as it is.
  EFI_PCD_PROTOCOL* pcd = run->Board().Platform().Pcd()->Protocol();
  const EFI_GUID space = {0xCBDEF572, 0x719D, 0x426E, {0x8A, 0x43, 0x75, 0xAE, 0x91, 0x3C, 0xFF, 0xB2}};
  const EFI_GUID other_space = {0x5ACEA000, 0x0001, 0x0001, {1, 2, 3, 4, 5, 6, 7, 8}};
  ASSERT_STATUS(EFI_SUCCESS, pcd->Set32(&space, 0x20000001, 0x10000001));
  ASSERT_STATUS(EFI_SUCCESS, pcd->SetBool(&other_space, 2, TRUE));
  uint8_t bytes[] = {0xDE, 0xAD, 0xBE};
  UINTN size = sizeof bytes;
  ASSERT_STATUS(EFI_SUCCESS, pcd->SetPtr(&other_space, 3, &size, bytes));
  ASSERT_STATUS(EFI_SUCCESS, pcd->Set64(&BOOT_SCRIPT_TOKEN_SPACE_GUID, SMM_BOOT_SCRIPT_RECORD_TOKEN, 0));
  const std::string other_name = "5ACEA000-0001-0001-0102-030405060708";
  EXPECT_EQ(CleanReport(*run)["pcd"]["writes"],
            (Json{published,
                  flash_part,
                  {{"space", name}, {"token", "0x20000001"}, {"type", "UINT32"}, {"value", "0x10000001"}},
                  {{"space", other_name}, {"token", "0x2"}, {"type", "BOOLEAN"}, {"value", true}},
                  {{"space", other_name}, {"token", "0x3"}, {"type", "VOID*"}, {"value", "DEADBE"}},
                  {{"space", "BootScriptTokenSpace"},
                   {"token", "0x30001"},
                   {"type", "UINT64"},
                   {"value", "0x0000000000000000"}}}));
}

// The runtime driver board: a runtime image with the registry there before it hands over the
// address of every pointer variable its start-up steps keep, step by step: the registry's own
// (5), the runtime services copy and both flash region slots (9), the current flash device (11)
// and the SPI controller's three (13).
TEST(PlatformReport, TheRuntimeDriverBoardRegistersThePointersOfEachStepInTurn) {
  sim::BoardFileResult file = sim::ReadBoardFile(sim::ExampleBoard("runtime-driver"));
  ASSERT_TRUE(file.ok()) << file.errors.front().Text();
  fwsim::BoardRun run(std::move(file.board));
  CleanReport(run);
  const sim::PointerRegistry* registry = run.Board().Platform().Registry();
  ASSERT_NE(registry, nullptr);
  const std::vector<const void*> expected = {&pcm::PointerRegistry,
                                             &pcm::RuntimeServicesCopy,
                                             &pcm::DataRegionAddress,
                                             &pcm::BoardVolumeData,
                                             &pcm::CurrentFlashDevice,
                                             &pcm::SpiWindowBase,
                                             &pcm::SpiBar,
                                             &pcm::SpiAccess};
  std::vector<const void*> registered;
  for (const sim::PointerRegistry::Call& call : registry->CallLog()) {
    EXPECT_TRUE(call.registers);
    registered.push_back(call.pointer);
  }
  EXPECT_EQ(registered, expected);
}

// The shipped boards with the driver inside SMM run its SMM handlers under the SMM rule: none
// calls out of SMM, and no lock box request goes through the communication protocol.
TEST(PlatformReport, TheSmmBoardsRunTheDriversSmmHandlersWithoutLeavingSmm) {
  const struct {
    const char* name;
    size_t lock_box_requests;  // what the handlers that ran sent
  } kBoards[] = {
      {"smm-server", 0}, {"s3-resume-smm", 8},  // four at ready-to-lock, four as boot services ended
  };
  for (const auto& board : kBoards) {
    SCOPED_TRACE(board.name);
    sim::BoardFileResult file = sim::ReadBoardFile(sim::ExampleBoard(board.name));
    ASSERT_TRUE(file.ok()) << file.errors.front().Text();
    ASSERT_EQ(file.board.platform.services.smm, sim::SmmPresence::DriverInsideSmm);
    fwsim::BoardRun run(std::move(file.board));
    CleanReport(run);
    EXPECT_EQ(run.Firmware().Effects().Count(sim::EffectKind::LockBox), board.lock_box_requests);
    EXPECT_EQ(run.Firmware().Effects().Count(sim::EffectKind::SmmCommunication), 0u);
  }
}

}  // namespace
