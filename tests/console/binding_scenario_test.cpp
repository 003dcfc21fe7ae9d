// Whole boots: a fixed serial terminal named as standard error, followed step by step, and a
// typical PC with every console connected and then disconnected.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/devices/console_device.h"
#include "sim/devices/default_board.h"
#include "tests/console/binding_fixture.h"

namespace console_test {
namespace {

using Strings = std::vector<std::string>;

// What the driver did to the handle database and the variables, in order.
Strings Steps(sim::Firmware& firmware, size_t first) {
  Strings steps;
  const std::vector<sim::Effect>& entries = firmware.Effects().Entries();
  for (size_t i = first; i < entries.size(); ++i) {
    switch (entries[i].kind) {
      case sim::EffectKind::ProtocolOpened:
      case sim::EffectKind::ProtocolClosed:
      case sim::EffectKind::ProtocolInstalled:
      case sim::EffectKind::ProtocolUninstalled:
      case sim::EffectKind::VariableWritten:
      case sim::EffectKind::VariableDeleted:
        steps.push_back(std::string(sim::EffectKindName(entries[i].kind)) + " " + entries[i].text);
        break;
      default: break;
    }
  }
  return steps;
}

TEST_F(ConsoleDriverTest, AFixedSerialTerminalNamedInErrOutBecomesStandardError) {
  SetConsoleVariable(u"ErrOut", sim::kSerialTerminalPath);
  sim::ConsoleDevice terminal(firmware_, sim::kSerialTerminalPath, sim::ConsoleOffers::TextOut);
  const std::string device = firmware_.HandleName(terminal.Handle());
  const std::string held = device + " SimpleTextOut by " + firmware_.HandleName(TextOutAgent()) + " for " + device;
  const std::string size = std::to_string(terminal.PathBytes().size());

  // Attributes 0x6 as the firmware must see them.
  size_t before = EffectCount();
  ASSERT_STATUS(EFI_SUCCESS, Connect(terminal.Handle()));
  EXPECT_EQ(Steps(firmware_, before), (Strings{
                                          "open " + held + " BY_DRIVER",  // Supported
                                          "close " + held,
                                          "open " + held + " BY_DRIVER",  // Start
                                          "setvar ConOutDev GlobalVariable attributes 0x6 size " + size,
                                          "setvar ErrOutDev GlobalVariable attributes 0x6 size " + size,
                                          "install " + device + " ErrOutTag null",
                                      }));

  before = EffectCount();
  ASSERT_STATUS(EFI_SUCCESS, Disconnect(terminal.Handle()));
  EXPECT_EQ(Steps(firmware_, before), (Strings{
                                          "delvar ConOutDev GlobalVariable",
                                          "delvar ErrOutDev GlobalVariable",
                                          "uninstall " + device + " ErrOutTag null",
                                          "close " + held,
                                      }));
}

class DefaultBoardTest : public ConsoleDriverTest {
 protected:
  DefaultBoardTest() { board_.Build(firmware_); }

  std::string PathOf(EFI_HANDLE display) { return board_.Graphics().Child(display).PathText(); }

  sim::DefaultBoard board_;
};

TEST_F(DefaultBoardTest, ConnectingEveryConsoleMarksAndListsThemAsThePlatformNamedThem) {
  for (EFI_HANDLE controller : board_.ConsoleControllers()) EXPECT_STATUS(EFI_SUCCESS, Connect(controller));

  EXPECT_EQ(Tags(board_.PrimaryDisplay()), Strings{"ConOutTag"});
  EXPECT_EQ(Tags(board_.UsbKeyboard().Handle()), Strings{"ConInTag"});
  EXPECT_EQ(Tags(board_.Ps2Keyboard().Handle()), Strings{"ConInTag"});
  EXPECT_EQ(Tags(board_.SerialTerminal().Handle()), (Strings{"ConInTag", "ConOutTag", "ErrOutTag"}));

  const std::string serial = sim::kSerialTerminalPath;
  const std::string displays = PathOf(board_.PrimaryDisplay()) + "," + PathOf(board_.SecondaryDisplay());
  EXPECT_EQ(Variable(u"ConInDev"), Printed(std::string(sim::kPs2KeyboardPath) + "," + serial));
  EXPECT_EQ(Variable(u"ConOutDev"), Printed(displays + "," + serial));
  EXPECT_EQ(Variable(u"ErrOutDev"), Printed(displays + "," + serial));
  for (const char16_t* name : {u"ConIn", u"ConOut", u"ErrOut"})
    EXPECT_EQ(VariableAttributes(name), kPlatformVariableAttributes) << "the driver never writes the console names";

  for (EFI_HANDLE controller : board_.ConsoleControllers()) {
    EXPECT_STATUS(EFI_SUCCESS, Disconnect(controller));
    EXPECT_EQ(Tags(controller), Strings{});
  }
  for (const char16_t* name : {u"ConInDev", u"ConOutDev", u"ErrOutDev"}) EXPECT_EQ(Variable(name), std::nullopt);
}

}  // namespace
}  // namespace console_test
