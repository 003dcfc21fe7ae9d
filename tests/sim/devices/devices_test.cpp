// The simulated platform's device models, through the protocols and boot services a driver
// would use on them.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/status.h"
#include "sim/core/firmware.h"
#include "sim/devices/console_device.h"
#include "sim/devices/graphics_console.h"
#include "sim/devices/pci_graphics.h"
#include "sim/text/device_path_text.h"
#include "sim/text/guid_text.h"
#include "tests/support/simulated_firmware_test.h"

namespace {

class DeviceModelTest : public test_support::SimulatedFirmwareTest {
 protected:
  EFI_BOOT_SERVICES* Boot() { return firmware_.BootServices(); }
  // Reads the path from the handle's installed interface rather than from the model, so the tests
  // see what a driver would see.
  std::string PathTextOn(EFI_HANDLE handle) {
    return sim::DevicePathToText(
        static_cast<const EFI_DEVICE_PATH_PROTOCOL*>(firmware_.InterfaceOn(handle, EFI_DEVICE_PATH_PROTOCOL_GUID)),
        SIZE_MAX);
  }
};

TEST_F(DeviceModelTest, KeysComeBackInTheOrderTypedAndWaitForKeyShowsWhenOneIsPending) {
  sim::ConsoleDevice keyboard(firmware_, sim::kPs2KeyboardPath, sim::ConsoleOffers::TextIn);
  EFI_SIMPLE_TEXT_INPUT_PROTOCOL* input = keyboard.Input()->Protocol();
  EFI_INPUT_KEY key{};

  EXPECT_STATUS(EFI_NOT_READY, input->ReadKeyStroke(input, &key));
  // Checking the event gives the same answer as reading a key, but takes no key out of the queue.
  EXPECT_STATUS(EFI_NOT_READY, Boot()->CheckEvent(input->WaitForKey));

  keyboard.Input()->Type(u"ab");
  keyboard.Input()->PressKey({0x17, 0});  // Escape
  EXPECT_STATUS(EFI_SUCCESS, Boot()->CheckEvent(input->WaitForKey));
  // A printable key has a character and scan code 0, a special key the reverse. The successful
  // CheckEvent before the loop must not have consumed the first key.
  for (EFI_INPUT_KEY expected : {EFI_INPUT_KEY{0, u'a'}, EFI_INPUT_KEY{0, u'b'}, EFI_INPUT_KEY{0x17, 0}}) {
    ASSERT_STATUS(EFI_SUCCESS, input->ReadKeyStroke(input, &key));
    EXPECT_EQ(key.ScanCode, expected.ScanCode);
    EXPECT_EQ(key.UnicodeChar, expected.UnicodeChar);
  }
  EXPECT_STATUS(EFI_NOT_READY, input->ReadKeyStroke(input, &key));

  // A key is queued first so that Reset has something to discard.
  keyboard.Input()->Type(u"x");
  EXPECT_STATUS(EFI_SUCCESS, input->Reset(input, FALSE));
  EXPECT_EQ(keyboard.Input()->PendingKeys(), 0u);
}

TEST_F(DeviceModelTest, TextIsDrawnAtTheCursorAndRecordedAsScreenText) {
  sim::ConsoleDevice terminal(firmware_, sim::kSerialTerminalPath, sim::ConsoleOffers::TextOut);
  sim::TextOutput& screen = *terminal.Output();
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* out = screen.Protocol();

  // After "Disk" the cursor is in column 4. The backspace moves it to column 3, where the new k
  // replaces the old one, and it ends in column 4 of row 1 again.
  ASSERT_STATUS(EFI_SUCCESS, out->OutputString(out, u"Boot\r\nDisk\bk"));
  EXPECT_EQ(screen.ScreenText(), "Boot\nDisk");
  EXPECT_EQ(screen.Mode().CursorColumn, 4);
  EXPECT_EQ(screen.Mode().CursorRow, 1);
  // The effect keeps the string as it was passed, control characters included, while ScreenText
  // shows what is left on the screen.
  EXPECT_EQ(firmware_.Effects().OfKind(sim::EffectKind::ScreenText).back().text,
            firmware_.HandleName(terminal.Handle()) + " \"Boot\\r\\nDisk\\bk\"");

  // A glyph the font lacks is skipped and reported.
  EXPECT_STATUS(EFI_WARN_UNKNOWN_GLYPH, out->OutputString(out, u"\u4E2D!"));
  // The exclamation mark after the missing glyph is still drawn, so the warning does not cut the
  // output short. TestString draws nothing and answers the same glyph with an error instead of a
  // warning.
  EXPECT_EQ(screen.Line(1), "Disk!");
  EXPECT_STATUS(EFI_UNSUPPORTED, out->TestString(out, u"\u4E2D"));
  EXPECT_STATUS(EFI_SUCCESS, out->TestString(out, u"ok\r\n"));
}

TEST_F(DeviceModelTest, TextWrapsAtTheLastColumnAndScrollsAtTheLastRow) {
  sim::ConsoleDevice terminal(firmware_, sim::kSerialTerminalPath, sim::ConsoleOffers::TextOut);
  sim::TextOutput& screen = *terminal.Output();
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* out = screen.Protocol();

  // Fills the row exactly and adds one character, which must land in column 0 of row 1 without any
  // line break in the text.
  std::u16string full_row(80, u'x');
  ASSERT_STATUS(EFI_SUCCESS, out->OutputString(out, (full_row + u"y").c_str()));
  EXPECT_EQ(screen.Line(0), std::string(80, 'x'));
  EXPECT_EQ(screen.Line(1), "y");

  // Row 24 is the last of 25. The line feed there scrolls everything up by one: "last" moves to
  // row 23, the row of x leaves the screen, and the "y" from row 1 becomes row 0.
  ASSERT_STATUS(EFI_SUCCESS, out->SetCursorPosition(out, 0, 24));
  ASSERT_STATUS(EFI_SUCCESS, out->OutputString(out, u"last\r\n"));
  EXPECT_EQ(screen.Line(23), "last");
  EXPECT_EQ(screen.Line(0), "y") << "the screen scrolled up by one row";
  EXPECT_EQ(screen.Mode().CursorRow, 24);
}

TEST_F(DeviceModelTest, TextModesAre80By25And80By50) {
  sim::ConsoleDevice terminal(firmware_, sim::kSerialTerminalPath, sim::ConsoleOffers::TextOut);
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* out = terminal.Output()->Protocol();
  UINTN columns = 0, rows = 0;

  // MaxMode is a count, so 0 and 1 are valid and 2 is the first to be refused.
  EXPECT_EQ(out->Mode->MaxMode, 2);
  ASSERT_STATUS(EFI_SUCCESS, out->QueryMode(out, 1, &columns, &rows));
  EXPECT_EQ(columns, 80u);
  EXPECT_EQ(rows, 50u);
  EXPECT_STATUS(EFI_UNSUPPORTED, out->QueryMode(out, 2, &columns, &rows));

  ASSERT_STATUS(EFI_SUCCESS, out->OutputString(out, u"old"));
  ASSERT_STATUS(EFI_SUCCESS, out->SetMode(out, 1));
  EXPECT_EQ(out->Mode->Mode, 1);
  EXPECT_EQ(terminal.Output()->ScreenText(), "") << "a new mode starts with a clear screen";
  // Row 49 exists only in the 50-row mode, so success proves that the mode took effect. Column 80
  // is one beyond the last.
  EXPECT_STATUS(EFI_SUCCESS, out->SetCursorPosition(out, 0, 49));
  EXPECT_STATUS(EFI_UNSUPPORTED, out->SetCursorPosition(out, 80, 0));
  EXPECT_STATUS(EFI_UNSUPPORTED, out->SetMode(out, 2));
  EXPECT_STATUS(EFI_SUCCESS, out->SetAttribute(out, EFI_TEXT_ATTR(EFI_WHITE, 0x1)));
  // An attribute uses seven bits, four for the foreground and three for the background; 0x80 sets
  // the one above them.
  EXPECT_STATUS(EFI_UNSUPPORTED, out->SetAttribute(out, 0x80));
  EXPECT_STATUS(EFI_SUCCESS, out->Reset(out, FALSE));
  EXPECT_EQ(out->Mode->Mode, 0);
  // Reset undoes both changes made above, the mode and the colours.
  EXPECT_EQ(out->Mode->Attribute, sim::TextOutput::kDefaultAttribute);
}

TEST_F(DeviceModelTest, GraphicsOutputModesAndBlt) {
  // Declared before the output, whose interface is installed on this handle, and therefore
  // destroyed after it.
  sim::Controller display(firmware_, "PciRoot(0x0)/Pci(0x3,0x0)/AcpiAdr(0x80010100)");
  sim::GraphicsOutput output(firmware_, display.Handle(), {{64, 48}, {32, 16}});
  EFI_GRAPHICS_OUTPUT_PROTOCOL* gop = output.Protocol();

  UINTN size = 0;
  EFI_GRAPHICS_OUTPUT_MODE_INFORMATION* info = nullptr;
  // QueryMode allocates its answer from pool. The count is taken before the call so that the test
  // can show it is back to the same value once the caller has freed the buffer.
  size_t pool_before = firmware_.LivePoolAllocations();
  ASSERT_STATUS(EFI_SUCCESS, gop->QueryMode(gop, 1, &size, &info));
  EXPECT_EQ(size, sizeof(EFI_GRAPHICS_OUTPUT_MODE_INFORMATION));
  EXPECT_EQ(info->HorizontalResolution, 32u);
  EXPECT_STATUS(EFI_SUCCESS, Boot()->FreePool(info)) << "the caller owns the mode information";
  EXPECT_EQ(firmware_.LivePoolAllocations(), pool_before);
  EXPECT_STATUS(EFI_INVALID_PARAMETER, gop->QueryMode(gop, 2, &size, &info));

  ASSERT_STATUS(EFI_SUCCESS, gop->SetMode(gop, 1));
  EXPECT_EQ(gop->Mode->Info->VerticalResolution, 16u);
  // 32 by 16 pixels at 4 bytes each make 2048 bytes.
  EXPECT_EQ(gop->Mode->FrameBufferSize, 32u * 16u * 4u);

  // The fields of a pixel are ordered blue, green, red, reserved, so the third value is red.
  EFI_GRAPHICS_OUTPUT_BLT_PIXEL red{0, 0, 0xFF, 0};
  ASSERT_STATUS(EFI_SUCCESS, gop->Blt(gop, &red, EfiBltVideoFill, 0, 0, 2, 3, 4, 5, 0));
  // The fill starts at column 2, row 3 and is 4 wide and 5 high, so it covers columns 2 to 5 and
  // rows 3 to 7. Pixel (5, 7) is its far corner, and column 6 is the first outside it.
  EXPECT_EQ(output.Pixel(5, 7).Red, 0xFF);
  EXPECT_EQ(output.Pixel(6, 7).Red, 0) << "the fill ends at its width";
  // Starting at column 30 with a width of 3 would reach column 32, one beyond the last, and the
  // whole request is refused rather than clipped.
  EXPECT_STATUS(EFI_INVALID_PARAMETER, gop->Blt(gop, &red, EfiBltVideoFill, 0, 0, 30, 0, 3, 1, 0));

  // Scrolling up by two rows copies overlapping rectangles.
  ASSERT_STATUS(EFI_SUCCESS, gop->Blt(gop, nullptr, EfiBltVideoToVideo, 0, 2, 0, 0, 32, 14, 0));
  // The fill has moved from rows 3 to 7 up to rows 1 to 5. Row 6 now holds what was row 8, which
  // was never filled; a copy that overran its own source would show up here.
  EXPECT_EQ(output.Pixel(2, 1).Red, 0xFF);
  EXPECT_EQ(output.Pixel(2, 5).Red, 0xFF);
  EXPECT_EQ(output.Pixel(2, 6).Red, 0);

  // Reads 4 by 2 pixels starting at (1, 1). The first element is that pixel, just left of the
  // fill, and the second is (2, 1), its first red column.
  std::vector<EFI_GRAPHICS_OUTPUT_BLT_PIXEL> copy(4 * 2);
  ASSERT_STATUS(EFI_SUCCESS, gop->Blt(gop, copy.data(), EfiBltVideoToBltBuffer, 1, 1, 0, 0, 4, 2, 0));
  EXPECT_EQ(copy[1].Red, 0xFF);
  EXPECT_EQ(copy[0].Red, 0);
}

TEST_F(DeviceModelTest, DisplayChildrenOpenTheirParentAsChildrenOfTheGraphicsDriver) {
  sim::PciGraphicsController graphics(firmware_, "PciRoot(0x0)/Pci(0x2,0x0)", {0, 0, 2, 0});
  EFI_HANDLE display = graphics.AddDisplay(0x80010100);
  // The node adds a level to the path, so the display below it has Ctrl(0x1) between the PCI
  // device and its own address.
  EFI_HANDLE node = graphics.AddControllerNode(1);
  EFI_HANDLE grouped = graphics.AddDisplay(0x80010200, node, /*with_graphics_output=*/false);

  EXPECT_EQ(PathTextOn(display), "PciRoot(0x0)/Pci(0x2,0x0)/AcpiAdr(0x80010100)");
  EXPECT_EQ(PathTextOn(grouped), "PciRoot(0x0)/Pci(0x2,0x0)/Ctrl(0x1)/AcpiAdr(0x80010200)");
  EXPECT_TRUE(firmware_.HasProtocol(display, EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID));
  EXPECT_FALSE(firmware_.HasProtocol(grouped, EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID));

  // Gathers who holds the protocol open and how, and checks on the way that each open was made by
  // the graphics driver.
  auto opens = [&](EFI_HANDLE handle, const EFI_GUID& protocol) {
    std::vector<std::pair<EFI_HANDLE, UINT32>> found;
    for (const EFI_OPEN_PROTOCOL_INFORMATION_ENTRY& open : firmware_.OpenInfo(handle, protocol)) {
      EXPECT_EQ(open.AgentHandle, graphics.Driver().Handle());
      found.emplace_back(open.ControllerHandle, open.Attributes);
    }
    return found;
  };
  using Opens = std::vector<std::pair<EFI_HANDLE, UINT32>>;
  EXPECT_EQ(opens(graphics.Handle(), EFI_PCI_IO_PROTOCOL_GUID), (Opens{{graphics.Handle(), EFI_OPEN_PROTOCOL_BY_DRIVER},
                                                                       {display, EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER},
                                                                       {node, EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER}}));
  // The grouped display is a child of the node, not of the PCI device. It therefore opens the
  // node's device path and is absent from the PCI I/O list above.
  EXPECT_EQ(opens(node, EFI_DEVICE_PATH_PROTOCOL_GUID), (Opens{{grouped, EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER}}));

  auto* pci_io = static_cast<EFI_PCI_IO_PROTOCOL*>(firmware_.InterfaceOn(graphics.Handle(), EFI_PCI_IO_PROTOCOL_GUID));
  // Starts from 9, which is none of the expected values, so a field that GetLocation did not write
  // would be noticed.
  UINTN segment = 9, bus = 9, device = 9, function = 9;
  ASSERT_STATUS(EFI_SUCCESS, pci_io->GetLocation(pci_io, &segment, &bus, &device, &function));
  EXPECT_EQ(std::vector<UINTN>({segment, bus, device, function}), std::vector<UINTN>({0, 0, 2, 0}));
  UINT32 value = 0;
  EXPECT_STATUS(EFI_UNSUPPORTED, pci_io->Pci.Read(pci_io, EfiPciIoWidthUint32, 0, 1, &value));

  // The displays are the board's: the graphics driver refuses to give them up.
  EXPECT_STATUS(EFI_DEVICE_ERROR, Boot()->DisconnectController(graphics.Handle(), nullptr, nullptr));
  // The refused disconnect must not have torn down part of the tree: the display's handle is still
  // valid.
  EXPECT_TRUE(firmware_.IsValidHandle(display));
}

TEST_F(DeviceModelTest, AGraphicsConsoleLeavesWithItsDisplayAndComesBackWithIt) {
  sim::PciGraphicsController graphics(firmware_, "PciRoot(0x0)/Pci(0x2,0x0)", {0, 0, 2, 0});
  EFI_HANDLE display = graphics.AddDisplay(0x80010100);
  // Declared before the console that uses it, so that it is destroyed after it.
  sim::ModelDriver console_driver(firmware_, "graphics console driver");
  sim::GraphicsConsole console(firmware_, display, console_driver);
  ASSERT_TRUE(firmware_.HasProtocol(display, EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL_GUID));

  ASSERT_STATUS(EFI_SUCCESS, Boot()->DisconnectController(display, nullptr, nullptr));
  EXPECT_FALSE(firmware_.HasProtocol(display, EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL_GUID));
  // Removing the text output is not enough: the console must also give up its open of the graphics
  // output.
  EXPECT_TRUE(firmware_.OpenInfo(display, EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID).empty());

  // The connect is not recursive, and concerns the display handle alone. The console must come
  // back with the protocol it had before, not with a new one.
  ASSERT_STATUS(EFI_SUCCESS, Boot()->ConnectController(display, nullptr, nullptr, FALSE));
  EXPECT_EQ(firmware_.InterfaceOn(display, EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL_GUID), console.Output().Protocol());
  EXPECT_EQ(firmware_.Faults(), std::vector<std::string>{});
}

TEST_F(DeviceModelTest, AClaimedProtocolIsReleasedAtDisconnectAndTakenAgainAtConnect) {
  sim::ConsoleDevice terminal(firmware_, sim::kSerialTerminalPath, sim::ConsoleOffers::TextOut);
  sim::ModelDriver other(firmware_, "other console driver");
  ASSERT_STATUS(EFI_SUCCESS, other.Claim(terminal.Handle(), EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL_GUID));
  // Counts the opens anew at each call, so the same check serves before the disconnect, after it
  // and after the connect.
  auto held = [&] { return firmware_.OpenInfo(terminal.Handle(), EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL_GUID).size(); };
  EXPECT_EQ(held(), 1u);

  // The claim is released although the terminal itself stays, and the connect below takes it again
  // without another call to Claim.
  ASSERT_STATUS(EFI_SUCCESS, Boot()->DisconnectController(terminal.Handle(), nullptr, nullptr));
  EXPECT_EQ(held(), 0u);
  ASSERT_STATUS(EFI_SUCCESS, Boot()->ConnectController(terminal.Handle(), nullptr, nullptr, FALSE));
  EXPECT_EQ(held(), 1u);
}

}  // namespace
