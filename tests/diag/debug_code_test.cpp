// The on-screen debug code: when a code is shown and where, the mode switches on the way in and
// out, the pause on the last code and the variable that keeps the display's state.
#include "diag/debug_code.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/debug_code.h"
#include "platform/protocols/display_switch.h"
#include "shared_values.h"
#include "sim/devices/controller.h"
#include "sim/devices/graphics_output.h"
#include "tests/diag/diagnostics_fixture.h"

namespace {

using diag_test::BoardCase;
using diag_test::DiagnosticsTest;
using Geometry = sim::TextOutput::Geometry;

// The variable as the platform defines it: a boot and runtime variable, not non-volatile (6).
constexpr UINT32 kVolatileAttributes = 0x6;

// Text modes 0 to 3: 80x25, no mode 1, 100x31 and 128x40; graphics modes 800x600, 1024x768 and
// 1920x1080. The console starts in mode 0 of each.
sim::ConsoleModes PcConsole() {
  // The numbers after the two lists are the current text mode and the current graphics mode. The
  // empty entry keeps its place, so 128x40 is mode 3 and a search through the modes has to step
  // over the gap at 1.
  return {{Geometry{80, 25}, std::nullopt, Geometry{100, 31}, Geometry{128, 40}},
          0,
          {{800, 600}, {1024, 768}, {1920, 1080}},
          0};
}

sim::DiagnosticsDescription WithDisplay(std::optional<UINT8> setting, sim::ConsoleModes console = PcConsole()) {
  // With no setting the variable does not exist when the driver is loaded, which differs from a
  // stored 0x00: the first lets the display be turned on, the second keeps it off.
  return {.debug_code_hob = true, .debug_code = setting, .display_switch = true, .console = std::move(console)};
}

class DebugCodeTest : public DiagnosticsTest {
 protected:
  std::optional<sim::Variable> Setting() const {
    return firmware_.GetVariable(DEBUG_CODE_VARIABLE_NAME, DEBUG_CODE_VARIABLE_GUID);
  }
  // Collects both kinds in one list in the order they happened, so a test can see that the mode
  // switches come before the text.
  std::vector<std::string> ScreenAndModes() const {
    return Effects({sim::EffectKind::ScreenText, sim::EffectKind::DisplayModeSet});
  }
  const sim::TextOutput& Screen() const { return board_->Console()->Text(); }
  std::string Console() const { return firmware_.HandleName(board_->Console()->Handle()); }
};

TEST_F(DebugCodeTest, TheFirstCodeTurnsTheDisplayOnInItsModesAndEndsAtTheRightEdgeOfRowZero) {
  Load(WithDisplay(std::nullopt));
  pcm::DebugCodeShow(0x41);

  ASSERT_TRUE(Setting().has_value());
  // The variable was absent, so showing the first code created it with 0x11.
  EXPECT_EQ(Setting()->data, std::vector<uint8_t>{0x11});
  EXPECT_EQ(Setting()->attributes, kVolatileAttributes);
  const std::vector<sim::DisplaySwitch::Call>& calls = board_->DisplaySwitchModule()->Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].text_output, firmware_.SystemTable()->ConOut) << "the text output the firmware finds first";
  EXPECT_EQ(calls[0].on, 1);

  // The modes have to be set first, because setting a mode clears the screen and would wipe out a
  // code already written. The label and the digits are two separate writes.
  EXPECT_EQ(ScreenAndModes(),
            (std::vector<std::string>{
                "mode " + Console() + " graphics mode 1 (1024x768)", "mode " + Console() + " text mode 3 (128x40)",
                "screen " + Console() + " \"Debug code = \"", "screen " + Console() + " \"41\""}));
  // The label takes 13 columns and the digits 2, so in 128 columns the text starts at column 113
  // and its last digit falls in column 127.
  EXPECT_EQ(Screen().Line(0), std::string(113, ' ') + "Debug code = 41");
  EXPECT_FALSE(Screen().Mode().CursorVisible);

  // Once in place, the modes are left alone.
  firmware_.Effects().Clear();
  // Only the two text writes are expected now. Setting the modes again for every code would clear
  // the screen each time.
  pcm::DebugCodeShow(0x42);
  EXPECT_EQ(ScreenAndModes(), (std::vector<std::string>{"screen " + Console() + " \"Debug code = \"",
                                                        "screen " + Console() + " \"42\""}));
}

struct PlacementCase {
  const char* name;
  std::vector<sim::TextOutput::TextMode> modes;
  // The text mode the console is in before the code is shown; the driver may leave it for 128x40.
  UINTN mode;
  UINT8 setting;
  std::string top_row;
};

TEST_F(DebugCodeTest, TheCodeEndsAtTheRightEdgeOfTheTopRowOfTheModeItIsShownIn) {
  const PlacementCase cases[] = {
      {"80 columns", {Geometry{80, 25}}, 0, 0x01, std::string(65, ' ') + "Debug code = 41"},
      {"100 columns",
       {Geometry{80, 25}, std::nullopt, Geometry{100, 31}},
       2,
       0x01,
       std::string(85, ' ') + "Debug code = 41"},
      {"switched to 128 columns",
       {Geometry{80, 25}, Geometry{80, 50}, Geometry{128, 40}},
       0,
       0x11,
       std::string(113, ' ') + "Debug code = 41"},
      {"no 128x40 mode to switch to",
       {Geometry{80, 25}, Geometry{80, 50}},
       1,
       0x11,
       std::string(65, ' ') + "Debug code = 41"},
      {"too narrow for the text", {Geometry{80, 25}, std::nullopt, Geometry{14, 5}}, 2, 0x01, ""},
      {"exactly as wide as the text", {Geometry{80, 25}, std::nullopt, Geometry{15, 5}}, 2, 0x01, "Debug code = 41"},
      // Only 128 columns and 40 rows together are the debug code's mode.
      {"128 columns of another height, 40 rows of another width",
       {Geometry{80, 25}, Geometry{80, 50}, Geometry{128, 50}, Geometry{100, 40}},
       0,
       0x11,
       std::string(65, ' ') + "Debug code = 41"},
  };
  for (const PlacementCase& c : cases) {
    SCOPED_TRACE(c.name);
    BoardCase board(diag_test::Description(WithDisplay(c.setting, {c.modes, c.mode, {}, 0})));
    pcm::DebugCodeShow(0x41);
    EXPECT_EQ(board.Board().Console()->Text().Line(0), c.top_row);
  }
}

struct EndCase {
  UINT32 code;
  sim::ConsoleModes console;
  bool ends;
  UINT32 graphics_mode;  // afterwards
  INT32 text_mode;
};

TEST_F(DebugCodeTest, CodesFBAnd34EndTheDisplayAfterFiveSecondsInTheLargestModes) {
  const EndCase cases[] = {
      {0xFB, PcConsole(), true, 2, 3},
      {0x34, {{Geometry{80, 25}, Geometry{80, 50}}, 0, {{1024, 768}, {640, 480}}, 0}, true, 0, 0},
      {0x1FB, PcConsole(), false, 1, 3},  // only the whole code ends it
      // Of modes of equal size the first is taken: a later one must be larger.
      {0xFB,
       {{Geometry{80, 25}, Geometry{80, 50}, Geometry{128, 40}, Geometry{160, 32}},
        0,
        {{1920, 1080}, {1024, 768}, {1920, 1080}},
        0},
       true,
       0,
       2},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "code 0x" << std::hex << c.code);
    BoardCase run(diag_test::Description(WithDisplay(0x11, c.console)));
    sim::Firmware& firmware = run.Firmware();
    const sim::Board& board = run.Board();
    uint64_t start = firmware.Hardware().NowNanoseconds();
    pcm::DebugCodeShow(c.code);

    EXPECT_EQ(firmware.Hardware().NowNanoseconds() - start, c.ends ? 5'000'000'000u : 0u);
    EXPECT_EQ(firmware.GetVariable(DEBUG_CODE_VARIABLE_NAME, DEBUG_CODE_VARIABLE_GUID)->data,
              std::vector<uint8_t>{static_cast<uint8_t>(c.ends ? 0x00 : 0x11)})
        << "the variable keeps one byte";
    const std::vector<sim::DisplaySwitch::Call>& calls = board.DisplaySwitchModule()->Calls();
    ASSERT_EQ(calls.size(), c.ends ? 1u : 0u);
    if (c.ends) EXPECT_EQ(calls[0].on, 0);
    EXPECT_EQ(board.Console()->Graphics()->ModeNumber(), c.graphics_mode);
    EXPECT_EQ(board.Console()->Text().Mode().Mode, c.text_mode);

    // The last code stayed up for the pause; what the restore does to the screen comes after.
    std::vector<sim::Effect> effects = firmware.Effects().Entries();
    auto digits = std::find_if(effects.begin(), effects.end(), [](const sim::Effect& e) {
      return e.kind == sim::EffectKind::ScreenText && (e.text.ends_with("\"FB\"") || e.text.ends_with("\"34\""));
    });
    ASSERT_NE(digits, effects.end());
    EXPECT_EQ(std::count_if(digits, effects.end(),
                            [](const sim::Effect& e) { return e.kind == sim::EffectKind::VariableWritten; }),
              c.ends ? 1 : 0);

    // Once ended, no code is shown any more.
    firmware.Effects().Clear();
    pcm::DebugCodeShow(0x41);
    EXPECT_EQ(firmware.Effects().Count(sim::EffectKind::ScreenText), c.ends ? 0u : 2u);
  }
}

// The display switch's own function, and how many modes had been set when the display gave
// the screen back.
DISPLAY_SWITCH_FUNCTION platform_switch = nullptr;
const sim::Firmware* switched_firmware = nullptr;
std::optional<size_t> modes_set_at_switch_off;
EFI_STATUS EFIAPI WatchedSwitch(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* text_output, UINT8 on) {
  if (on == 0) modes_set_at_switch_off = switched_firmware->Effects().Count(sim::EffectKind::DisplayModeSet);
  return platform_switch(text_output, on);
}

// The platform gets its screen back before the largest modes are put in place, and a mode that
// is current already is not set again on the way in (the restore sets the text mode whatever).
TEST_F(DebugCodeTest, TheSwitchIsToldBeforeTheModesAreRestoredAndCurrentModesAreNotSetAgain) {
  // Already in 1024x768 and in the largest graphics mode there is.
  sim::ConsoleModes console = {
      {Geometry{80, 25}, Geometry{80, 50}, Geometry{128, 40}}, 0, {{800, 600}, {1024, 768}}, 1};
  Load(WithDisplay(0x11, console));
  auto* display_switch = static_cast<DISPLAY_SWITCH_PROTOCOL*>(
      firmware_.InterfaceOn(board_->DisplaySwitchModule()->Handle(), shared_values::DisplaySwitchProtocolGuid));
  ASSERT_NE(display_switch, nullptr);
  platform_switch = display_switch->Switch;
  switched_firmware = &firmware_;
  modes_set_at_switch_off.reset();
  // The member is unaligned in its packed structure: put in and taken out by value.
  display_switch->Switch = WatchedSwitch;
  struct Restore {
    DISPLAY_SWITCH_PROTOCOL* protocol;
    ~Restore() { protocol->Switch = platform_switch; }
  } restore{display_switch};

  pcm::DebugCodeShow(0x41);
  EXPECT_EQ(Effects({sim::EffectKind::DisplayModeSet}),
            std::vector<std::string>{"mode " + Console() + " text mode 2 (128x40)"});
  firmware_.Effects().Clear();
  pcm::DebugCodeShow(0xFB);
  EXPECT_EQ(modes_set_at_switch_off, std::optional<size_t>(0));
  EXPECT_EQ(Effects({sim::EffectKind::DisplayModeSet}),
            std::vector<std::string>{"mode " + Console() + " text mode 2 (128x40)"});
}

// Without a console yet, a graphics output still gets the debug code's resolution and then the
// largest one back; nothing is written.
TEST_F(DebugCodeTest, AGraphicsOutputWithoutAConsoleStillChangesModes) {
  Load({.debug_code_hob = true, .debug_code = 0x11, .display_switch = true});
  ASSERT_EQ(firmware_.SystemTable()->ConOut, nullptr);
  sim::Controller display(firmware_, "PciRoot(0x0)/Pci(0x2,0x0)/AcpiAdr(0x80010100)");
  sim::GraphicsOutput graphics(firmware_, display.Handle(), {{800, 600}, {1024, 768}, {1920, 1080}});
  pcm::DebugCodeShow(0x41);
  EXPECT_EQ(graphics.ModeNumber(), 1u);
  pcm::DebugCodeShow(0xFB);
  EXPECT_EQ(graphics.ModeNumber(), 2u);
  EXPECT_EQ(firmware_.Effects().Count(sim::EffectKind::ScreenText), 0u);
}

struct QuietCase {
  const char* name;
  sim::DiagnosticsDescription diagnostics;
  int terminals;
  std::optional<std::vector<uint8_t>> setting_after;  // nullopt: the variable is absent
  size_t switch_calls;
};

TEST_F(DebugCodeTest, NothingIsShownWithoutTheHobTheSettingOrAConsole) {
  // The cases stop at different points. Without the HOB or any text output, the variable is not
  // even created and the switch is not called. A stored 0x00 is left as it is. With a terminal but
  // no console, the setting is created and the switch called once, yet nothing is drawn.
  const QuietCase cases[] = {
      {"no HOB", {.debug_code_hob = false, .display_switch = true, .console = PcConsole()}, 0, std::nullopt, 0},
      {"no text output device", {.debug_code_hob = true, .display_switch = true}, 0, std::nullopt, 0},
      {"the display is off", WithDisplay(0x00), 0, std::vector<uint8_t>{0x00}, 0},
      {"a text output device but no console yet",
       {.debug_code_hob = true, .display_switch = true},
       1,
       std::vector<uint8_t>{0x11},
       1},
  };
  for (const QuietCase& c : cases) {
    SCOPED_TRACE(c.name);
    BoardCase run(diag_test::Description(c.diagnostics, c.terminals));
    sim::Firmware& firmware = run.Firmware();
    pcm::DebugCodeShow(0x41);

    std::optional<sim::Variable> setting = firmware.GetVariable(DEBUG_CODE_VARIABLE_NAME, DEBUG_CODE_VARIABLE_GUID);
    // Presence is compared first and the bytes only when both sides have them, so a mismatch is
    // reported without reading an empty optional.
    EXPECT_EQ(setting.has_value(), c.setting_after.has_value());
    if (setting && c.setting_after) EXPECT_EQ(setting->data, *c.setting_after);
    EXPECT_EQ(run.Board().DisplaySwitchModule()->Calls().size(), c.switch_calls);
    EXPECT_EQ(firmware.Effects().Count(sim::EffectKind::ScreenText), 0u);
    EXPECT_EQ(firmware.Effects().Count(sim::EffectKind::DisplayModeSet), 0u);
  }
}

TEST(DebugCodeText, IsTheLowBytesTwoUpperCaseDigits) {
  // Bits above the low byte are ignored, as 0x1FB and 0xFFFFFF00 show, and a small value keeps its
  // leading zero.
  const std::pair<UINT32, std::u16string> cases[] = {
      {0x41, u"41"}, {0x0A, u"0A"}, {0xFB, u"FB"}, {0x1FB, u"FB"}, {0xFFFFFF00, u"00"}};
  for (const auto& [code, digits] : cases) {
    // Room for two digits and the terminator. The filler is nonzero, so the string ends after two
    // characters only if the function writes the terminator itself.
    CHAR16 text[3] = {u'?', u'?', u'?'};
    pcm::DebugCodeToText(code, text);
    EXPECT_EQ(std::u16string(text), digits);
  }
}

}  // namespace
