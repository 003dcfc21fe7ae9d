// The shipped SPI flash board, run as fwsim runs it, where the flash part a boot identifies
// depends on what the previous boot recorded.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "sim/board/board_file.h"
#include "sim/core/effects.h"
#include "sim/fwsim/board_run.h"
#include "sim/fwsim/report.h"
#include "sim/pi/flash_candidates.h"

namespace {

using Json = nlohmann::ordered_json;

// The SPI flash board, its part's SFDP tables present or not, with `selected_token` recorded by
// the previous boot, run as fwsim runs it; the run must break no firmware rule.
struct SpiFlashBoardRun {
  SpiFlashBoardRun(uint32_t selected_token, bool sfdp) {
    sim::BoardFileResult file = sim::ReadBoardFile(sim::ExampleBoard("spi-flash"));
    EXPECT_TRUE(file.ok()) << file.errors.front().Text();
    sim::FlashDescription& flash = file.board.flash.value();
    flash.selected_token = selected_token;
    if (!sfdp) flash.controller.value().parts.at(0).sfdp.reset();
    run = std::make_unique<fwsim::BoardRun>(std::move(file.board));
    report = fwsim::Report(*run, {});
    EXPECT_FALSE(fwsim::RunFailed(report)) << report.dump(2);
  }
  bool SfdpRead() const {
    for (const sim::Effect& command : run->Firmware().Effects().OfKind(sim::EffectKind::SpiCommand))
      if (command.text.find("read SFDP") != std::string::npos) return true;
    return false;
  }

  std::unique_ptr<fwsim::BoardRun> run;
  Json report;
};

// The board lists a parallel part that is not fitted (0x10000001) and its SPI part by JEDEC ID
// (0x10000002), both before the generic part's token in the database. Whatever the previous
// boot recorded, the SPI part is found by its ID and its token recorded, and the generic part
// is never asked: its token, also the one recorded when nothing answered, does not keep the
// parts before it from being tried.
TEST(SpiFlashBoard, TheJedecPartIsFoundWhateverTokenTheLastBootRecorded) {
  struct Case {
    const char* name;
    uint32_t selected_token;
    bool sfdp;
  } cases[] = {
      {"the parallel part, as shipped", 0x10000001, true},
      {"none yet", 0, true},
      {"the generic part's token, a part without SFDP", sim::kSfdpFlashToken, false},
      {"the generic part's token, a part with SFDP", sim::kSfdpFlashToken, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SpiFlashBoardRun board(c.selected_token, c.sfdp);
    const Json& flash = board.report["flash"];
    EXPECT_EQ(flash["selected_token"], "0x10000002");
    EXPECT_EQ(flash["device"]["interface"], 3);
    EXPECT_EQ(flash["device"]["device_id"], "0xEF4018");
    EXPECT_FALSE(board.SfdpRead());
  }
}

}  // namespace
