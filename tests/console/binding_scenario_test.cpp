// Whole boots: a fixed serial terminal named as standard error, followed step by step, and the
// desktop board of examples/desktop.toml with every console connected and then disconnected.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "sim/board/board.h"
#include "sim/board/board_file.h"
#include "sim/devices/console_device.h"
#include "tests/console/binding_fixture.h"

namespace console_test {
namespace {

using Strings = std::vector<std::string>;

// What the driver did to the handle database and the variables, in order.
Strings Steps(sim::Firmware& firmware, size_t first) {
  // `first` is an EffectCount() taken just before the call under test, so effects recorded earlier
  // stay out. Each kept effect becomes the name of its kind, a space and its recorded text.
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
      // Other kinds, port accesses for instance, are dropped; the kept ones stay in the order they
      // were recorded.
      default: break;
    }
  }
  return steps;
}

// ConOut is never set here, so the terminal earns ErrOutTag alone, yet its path goes into both
// output lists. The whole sequence is compared, so a missing, extra or reordered step fails the
// test.
TEST_F(ConsoleDriverTest, AFixedSerialTerminalNamedInErrOutBecomesStandardError) {
  SetConsoleVariable(u"ErrOut", sim::kSerialTerminalPath);
  sim::ConsoleDevice terminal(firmware_, sim::kSerialTerminalPath, sim::ConsoleOffers::TextOut);
  const std::string device = firmware_.HandleName(terminal.Handle());
  // The agent is the output binding's handle and the controller is the device itself. A close is
  // recorded with this text alone, an open with its attributes added.
  const std::string held = device + " SimpleTextOut by " + firmware_.HandleName(TextOutAgent()) + " for " + device;
  // Both lists start out absent, so each is written with this one path and its data size is the
  // path's byte count.
  const std::string size = std::to_string(terminal.PathBytes().size());

  // Attributes 0x6 as the firmware must see them.
  size_t before = EffectCount();
  ASSERT_STATUS(EFI_SUCCESS, Connect(terminal.Handle()));
  // Supported only probes: it opens the text protocol and closes it again. Start opens it anew and
  // keeps it. The DevicePath reads that DriverOpens() reports do not show up as steps.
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
  // Stop gives up the text protocol last, after the lists and the tag are dealt with. The lists
  // are deleted rather than rewritten because the path taken out was their only instance.
  EXPECT_EQ(Steps(firmware_, before), (Strings{
                                          "delvar ConOutDev GlobalVariable",
                                          "delvar ErrOutDev GlobalVariable",
                                          "uninstall " + device + " ErrOutTag null",
                                          "close " + held,
                                      }));
}

// This runs in a constructor's initialiser list and returns a value, where a fatal gtest assertion
// cannot be used, so an unreadable board file throws its first error instead.
sim::BoardDescription DesktopBoard() {
  sim::BoardFileResult file = sim::ReadBoardFile(sim::ExampleBoard("desktop"));
  if (!file.ok()) throw std::runtime_error(file.errors.front().Text());
  // A member of a local object is not moved implicitly on return; without std::move the
  // description would be copied.
  return std::move(file.board);
}

// The board's devices and console variables in place; the test connects the consoles itself.
class DesktopBoardTest : public ConsoleDriverTest {
 protected:
  // The two displays sit on one PCI function and differ in the AcpiAdr value alone. The paths must
  // agree with the board file, since handles are looked up and lists compared by them.
  static constexpr char kPrimaryDisplayPath[] = "PciRoot(0x0)/Pci(0x2,0x0)/AcpiAdr(0x80010100)";
  static constexpr char kSecondaryDisplayPath[] = "PciRoot(0x0)/Pci(0x2,0x0)/AcpiAdr(0x80010200)";

  // The base class is constructed first, so the driver is already loaded when the board puts its
  // devices on the firmware.
  DesktopBoardTest() : board_(firmware_, DesktopBoard()) {}

  sim::Board board_;
};

TEST_F(DesktopBoardTest, ConnectingEveryConsoleMarksAndListsThemAsThePlatformNamedThem) {
  std::vector<EFI_HANDLE> consoles = board_.ConsoleHandles();
  // The firmware's own console is no device: it has no path, and no console driver takes it.
  ASSERT_EQ(consoles.front(), board_.Console()->Handle());
  EXPECT_STATUS(EFI_NOT_FOUND, Connect(consoles.front()));
  // Taken out so that the loops below, which expect EFI_SUCCESS, run over real devices only.
  consoles.erase(consoles.begin());
  for (EFI_HANDLE controller : consoles) EXPECT_STATUS(EFI_SUCCESS, Connect(controller));

  EXPECT_EQ(Tags(board_.HandleAt(kPrimaryDisplayPath)), Strings{"ConOutTag"});
  EXPECT_EQ(Tags(board_.HandleAt(sim::kUsbKeyboardPath)), Strings{"ConInTag"});
  EXPECT_EQ(Tags(board_.HandleAt(sim::kPs2KeyboardPath)), Strings{"ConInTag"});
  EXPECT_EQ(Tags(board_.HandleAt(sim::kSerialTerminalPath)), (Strings{"ConInTag", "ConOutTag", "ErrOutTag"}));

  const std::string serial = sim::kSerialTerminalPath;
  const std::string displays = std::string(kPrimaryDisplayPath) + "," + kSecondaryDisplayPath;
  // The USB keyboard carries ConInTag but is missing from this list: a hot-plug device is marked
  // in any case and listed only when a console variable names it.
  EXPECT_EQ(Variable(u"ConInDev"), Printed(std::string(sim::kPs2KeyboardPath) + "," + serial));
  EXPECT_EQ(Variable(u"ConOutDev"), Printed(displays + "," + serial));
  // The primary display is listed here without having ErrOutTag, because a fixed output device
  // enters both output lists whichever variable names it.
  EXPECT_EQ(Variable(u"ErrOutDev"), Printed(displays + "," + serial));
  for (const char16_t* name : {u"ConIn", u"ConOut", u"ErrOut"})
    EXPECT_EQ(VariableAttributes(name), kPlatformVariableAttributes) << "the driver never writes the console names";

  for (EFI_HANDLE controller : consoles) {
    EXPECT_STATUS(EFI_SUCCESS, Disconnect(controller));
    EXPECT_EQ(Tags(controller), Strings{});
  }
  // The lists vanish only if every listed device was still held at Disconnect; one released at
  // Start would have stayed in its list.
  for (const char16_t* name : {u"ConInDev", u"ConOutDev", u"ErrOutDev"}) EXPECT_EQ(Variable(name), std::nullopt);
}

}  // namespace
}  // namespace console_test
