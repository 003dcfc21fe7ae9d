// Boards built from their descriptions, and their scripts run through the firmware's services.
#include "sim/board/board.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "boot/exit_boot_services.h"
#include "platform/debug_code.h"
#include "platform/hob.h"
#include "platform/protocols/display_switch.h"
#include "platform/protocols/graphics_output.h"
#include "platform/protocols/smm_runtime_phase.h"
#include "sim/board/board_file.h"
#include "sim/text/device_path_text.h"
#include "sim/text/utf8.h"
#include "tests/support/simulated_firmware_test.h"

namespace {

// The tag a console multiplexer looks for on console input devices, from its published value.
constexpr EFI_GUID kConInTag = {0xD3B36F2B, 0xD551, 0x11D4, {0x9A, 0x46, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0x4D}};
// The tests splice this text into board descriptions and later look the device up by the same
// text. As a char array it can't be added to a string literal, so each concatenation first wraps
// it in a std::string.
constexpr char kUsbKeyboard[] = "PciRoot(0x0)/Pci(0x14,0x0)/USB(0x1,0x0)";

// Adds description readers and handle queries to the firmware fixture. The helpers that aren't
// static work on the fixture's firmware_, so they see a board only when it was built on that same
// firmware.
class BoardTest : public test_support::SimulatedFirmwareTest {
 protected:
  // A failed parse is reported by EXPECT_TRUE, which doesn't stop the test, and the board as read
  // so far is still returned. The streamed message is evaluated only on failure, so front() isn't
  // called on the error list of a good parse.
  static sim::BoardDescription Read(const std::string& text) {
    sim::BoardFileResult file = sim::ReadBoardText(text, "board.toml");
    EXPECT_TRUE(file.ok()) << file.errors.front().Text();
    return file.board;
  }
  static sim::BoardDescription Example(const char* name) {
    sim::BoardFileResult file = sim::ReadBoardFile(sim::ExampleBoard(name));
    EXPECT_TRUE(file.ok()) << file.errors.front().Text();
    return file.board;
  }

  std::string PathOn(EFI_HANDLE handle) const {
    const auto* path =
        static_cast<const EFI_DEVICE_PATH_PROTOCOL*>(firmware_.InterfaceOn(handle, EFI_DEVICE_PATH_PROTOCOL_GUID));
    return path == nullptr ? "<none>" : sim::DevicePathToText(path, SIZE_MAX);
  }
  // The agent that holds the handle's protocol BY_DRIVER, or null.
  EFI_HANDLE Holder(EFI_HANDLE handle, const EFI_GUID& protocol) const {
    // Attributes is a bit mask, so BY_DRIVER is tested as a bit and still matches when the open is
    // also EXCLUSIVE. Opens without that bit are passed over.
    for (const EFI_OPEN_PROTOCOL_INFORMATION_ENTRY& open : firmware_.OpenInfo(handle, protocol))
      if (open.Attributes & EFI_OPEN_PROTOCOL_BY_DRIVER) return open.AgentHandle;
    return nullptr;
  }
  // Runs one event of the board's own script, counted from 0, and suits only events that give a
  // single result. An index past the script's end throws from at(). An event without results fails
  // the count check and gives EFI_ABORTED, so front() isn't reached on an empty vector.
  EFI_STATUS RunStatus(sim::Board& board, size_t event) {
    std::vector<sim::EventResult> results = board.Run(board.Description().script.at(event));
    EXPECT_EQ(results.size(), 1u);
    return results.empty() ? EFI_ABORTED : results.front().status;
  }
};

// No driver is loaded here, so everything checked comes from building the board alone.
TEST_F(BoardTest, TheDesktopBoardPutsItsFirmwareDevicesAndConsoleVariablesInPlace) {
  sim::Board board(firmware_, Example("desktop"));

  EXPECT_EQ(sim::Utf8(firmware_.SystemTable()->FirmwareVendor), "PCM Simulator");
  EXPECT_EQ(firmware_.SystemTable()->FirmwareRevision, 0x00010000u);
  EXPECT_EQ(board.DriverLoadOptions().system_table_revision, EFI_2_70_SYSTEM_TABLE_REVISION);

  EXPECT_EQ(PathOn(board.HandleAt("PciRoot(0x0)")), "PciRoot(0x0)");
  EXPECT_EQ(PathOn(board.HandleAt(sim::kUsbKeyboardPath)), sim::kUsbKeyboardPath);
  EFI_HANDLE terminal = board.HandleAt(sim::kSerialTerminalPath);
  EXPECT_TRUE(firmware_.HasProtocol(terminal, EFI_SIMPLE_TEXT_INPUT_PROTOCOL_GUID));
  EXPECT_TRUE(firmware_.HasProtocol(terminal, EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL_GUID));
  EXPECT_EQ(board.DeviceName(terminal), "serial terminal");

  // The graphics console is drawn on the first monitor only, and holds its graphics output.
  EFI_HANDLE first = board.HandleAt("PciRoot(0x0)/Pci(0x2,0x0)/AcpiAdr(0x80010100)");
  EFI_HANDLE second = board.HandleAt("PciRoot(0x0)/Pci(0x2,0x0)/AcpiAdr(0x80010200)");
  EXPECT_TRUE(firmware_.HasProtocol(first, EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL_GUID));
  EXPECT_FALSE(firmware_.HasProtocol(second, EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL_GUID));
  // Holder gives an agent handle, not a name. DriverName turns it into the name the board knows
  // that agent by.
  EXPECT_EQ(board.DriverName(Holder(first, EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID)), "graphics console driver");
  EXPECT_EQ(board.DeviceName(second), "second monitor");
  // The firmware's console comes before the devices.
  ASSERT_NE(board.Console(), nullptr);
  // The vector comparison checks order as well as membership: console, first monitor, USB
  // keyboard, PS/2 keyboard, then serial terminal. The second monitor must be absent, since it has
  // no text output.
  EXPECT_EQ(board.ConsoleHandles(),
            (std::vector<EFI_HANDLE>{board.Console()->Handle(), first, board.HandleAt(sim::kUsbKeyboardPath),
                                     board.HandleAt(sim::kPs2KeyboardPath), terminal}));

  // A missing variable reads as attributes 0 and empty text, so it fails the checks without
  // dereferencing an empty optional. The expected 0x7 is the non-volatile, boot service and
  // runtime access bits together.
  auto variable = [&](const char16_t* name) {
    std::optional<sim::Variable> v = firmware_.GetVariable(name, EFI_GLOBAL_VARIABLE);
    EXPECT_EQ(v ? v->attributes : 0u, 0x7u) << sim::Utf8(name);
    return v ? sim::DevicePathToText(v->data) : "";
  };
  // Parsing the path and printing it again gives the printer's spelling, the same one the
  // variable's bytes get, so the comparison doesn't depend on how the constant is written.
  const std::string serial = sim::DevicePathToText(sim::ParseDevicePath(sim::kSerialTerminalPath));
  // A console variable holds one device path with several instances, and the text form separates
  // them with commas. The order of the instances is part of what is checked.
  EXPECT_EQ(variable(u"ConIn"), std::string(sim::kPs2KeyboardPath) + "," + serial);
  EXPECT_EQ(variable(u"ConOut"), "PciRoot(0x0)/Pci(0x2,0x0)/AcpiAdr(0x80010100)," + serial);
  EXPECT_EQ(variable(u"ErrOut"), serial);
  EXPECT_FALSE(firmware_.GetVariable(u"ConInDev", EFI_GLOBAL_VARIABLE).has_value());
}

// The script's events are used by index: 0 plugs the keyboard in, 1 connects it and 2 pulls it
// out. They have to run in that order, as each starts from the state the last one left.
TEST_F(BoardTest, AKeyboardPluggedInAfterBootIsAConsoleUntilItIsPulledOut) {
  sim::Board board(firmware_, Read("format = 1\n"
                                   "[[device]]\nkind = \"text\"\npath = \"" +
                                   std::string(kUsbKeyboard) +
                                   "\"\noffers = [\"input\"]\nattached = false\n"
                                   "[[event]]\naction = \"add\"\npath = \"" +
                                   kUsbKeyboard +
                                   "\"\n"
                                   "[[event]]\naction = \"connect\"\npath = \"" +
                                   kUsbKeyboard +
                                   "\"\n"
                                   "[[event]]\naction = \"remove\"\npath = \"" +
                                   kUsbKeyboard + "\"\n"));
  // The driver is loaded while the keyboard is still absent, so it can only meet the device
  // through the later connect event.
  ASSERT_STATUS(EFI_SUCCESS, firmware_.LoadDriver(sim::LinkedDriver(), board.DriverLoadOptions()));
  SetPoolBaseline();
  // Counted after the load, so events the driver keeps for its whole life are included and the
  // last check sees only what the keyboard added.
  const size_t events_at_boot = firmware_.OpenEvents();
  EXPECT_EQ(board.HandleAt(kUsbKeyboard), nullptr);
  EXPECT_EQ(board.AbsentTextDevices().size(), 1u);

  EXPECT_STATUS(EFI_SUCCESS, RunStatus(board, 0));
  EFI_HANDLE keyboard = board.HandleAt(kUsbKeyboard);
  ASSERT_NE(keyboard, nullptr);
  EXPECT_TRUE(firmware_.HasProtocol(keyboard, EFI_SIMPLE_TEXT_INPUT_PROTOCOL_GUID));
  EXPECT_TRUE(board.AbsentTextDevices().empty());

  // Plugging in only put the handle and its protocol in place. The tag and the BY_DRIVER open are
  // looked for after this connect.
  EXPECT_STATUS(EFI_SUCCESS, RunStatus(board, 1));
  EXPECT_TRUE(firmware_.HasProtocol(keyboard, kConInTag));
  EXPECT_NE(Holder(keyboard, EFI_SIMPLE_TEXT_INPUT_PROTOCOL_GUID), nullptr);

  // The uninstall stops the console driver, which takes its tag away, and the handle goes.
  EXPECT_STATUS(EFI_SUCCESS, RunStatus(board, 2));
  // The saved handle is stale by now and is used only to ask whether it is still valid. The path
  // lookup on the next line shows that the board has forgotten it too.
  EXPECT_FALSE(firmware_.IsValidHandle(keyboard));
  EXPECT_EQ(board.HandleAt(kUsbKeyboard), nullptr);
  EXPECT_EQ(board.AbsentTextDevices().size(), 1u);
  EXPECT_EQ(firmware_.OpenEvents(), events_at_boot) << "the keyboard's key event goes with it";
}

// The holder comes from the description's held_by entry. No driver is loaded and the script has no
// connect event, so the add event itself must give the device to its driver.
TEST_F(BoardTest, ADriverHoldingAPluggedDeviceLetsGoAtRemovalAndTakesItAgainWhenReplugged) {
  // Joins two events: it closes the quote of one path and opens the quote of the next action.
  // Followed by "remove", it gives the end of the path line, a new [[event]] table and action =
  // "remove".
  const std::string event = "\"\n[[event]]\naction = \"";
  sim::Board board(firmware_, Read("format = 1\n[[device]]\nkind = \"text\"\npath = \"" + std::string(kUsbKeyboard) +
                                   "\"\noffers = [\"input\"]\nattached = false\nheld_by = \"vendor keyboard driver"
                                   "\"\n[[event]]\naction = \"add\"\npath = \"" +
                                   kUsbKeyboard + event + "remove\"\npath = \"" + kUsbKeyboard + event +
                                   "add\"\npath = \"" + kUsbKeyboard + "\"\n"));
  EXPECT_STATUS(EFI_SUCCESS, RunStatus(board, 0));
  EFI_HANDLE first = board.HandleAt(kUsbKeyboard);
  EFI_HANDLE holder = Holder(first, EFI_SIMPLE_TEXT_INPUT_PROTOCOL_GUID);
  EXPECT_EQ(board.DriverName(holder), "vendor keyboard driver");

  EXPECT_STATUS(EFI_SUCCESS, RunStatus(board, 1));
  EXPECT_FALSE(firmware_.IsValidHandle(first));

  EXPECT_STATUS(EFI_SUCCESS, RunStatus(board, 2));
  // The device is looked up again because the first handle died with the removal. The agent must
  // be the very one from before, so the driver outlives the device it held.
  EXPECT_EQ(Holder(board.HandleAt(kUsbKeyboard), EFI_SIMPLE_TEXT_INPUT_PROTOCOL_GUID), holder);
}

// This description leaves out the attached key and the device is there from the start, so the
// script can begin with the removal.
TEST_F(BoardTest, ADeviceWhoseDriverWillNotStopStaysAndCannotBePluggedInTwice) {
  const std::string keyboard = "path = \"" + std::string(kUsbKeyboard) + "\"\n";
  sim::Board board(firmware_, Read("format = 1\n[[device]]\nkind = \"text\"\n" + keyboard +
                                   "offers = [\"input\"]\n[[event]]\naction = \"remove\"\n" + keyboard +
                                   "[[event]]\naction = \"add\"\n" + keyboard));
  EFI_HANDLE device = board.HandleAt(kUsbKeyboard);
  // Declared after the board, so it is destroyed before it. The lambda below captures it and the
  // device handle by reference, and both stay in scope for the whole test.
  sim::ModelDriver stubborn(firmware_, "a driver without a Stop");
  // The first callback takes the input protocol BY_DRIVER. The second is left empty, so nothing
  // gives that hold back when the firmware wants the protocol released.
  stubborn.Manage(device, {[&] { return stubborn.Hold(device, EFI_SIMPLE_TEXT_INPUT_PROTOCOL_GUID); }, {}}, false);
  // The hold is taken only once the device is connected. This has to succeed, or the removal below
  // would meet no driver that refuses.
  ASSERT_STATUS(EFI_SUCCESS, firmware_.BootServices()->ConnectController(device, nullptr, nullptr, FALSE));

  // Uninstalling a protocol that a driver won't release ends in EFI_ACCESS_DENIED. The handle and
  // its protocol must both survive the refused removal.
  EXPECT_STATUS(EFI_ACCESS_DENIED, RunStatus(board, 0));
  EXPECT_EQ(board.HandleAt(kUsbKeyboard), device);
  EXPECT_TRUE(firmware_.HasProtocol(device, EFI_SIMPLE_TEXT_INPUT_PROTOCOL_GUID));
  // The path is still occupied after the failed removal, so adding it again is refused and the
  // lookup still gives the original handle.
  EXPECT_STATUS(EFI_ALREADY_STARTED, RunStatus(board, 1));
  EXPECT_EQ(board.HandleAt(kUsbKeyboard), device);
}

TEST_F(BoardTest, ConnectAllReachesEveryHandleAndUnloadAsksTheDriverImage) {
  sim::Board board(firmware_, Read("format = 1\n[[device]]\nkind = \"controller\"\npath = \"PciRoot(0x0)\"\n"
                                   "[[event]]\naction = \"connect_all\"\n[[event]]\naction = \"unload\"\n"));
  ASSERT_STATUS(EFI_SUCCESS, firmware_.LoadDriver(sim::LinkedDriver(), board.DriverLoadOptions()));
  SetPoolBaseline();
  // Taken after the driver is loaded and before the event runs, so it lists the handles the event
  // will meet, in the order its results are compared.
  const std::vector<EFI_HANDLE> handles = firmware_.Handles();

  std::vector<sim::EventResult> connected = board.Run(board.Description().script[0]);
  // A fatal check, because the loop indexes the results by the position of each handle.
  ASSERT_EQ(connected.size(), handles.size());
  for (size_t i = 0; i < handles.size(); ++i) {
    EXPECT_EQ(connected[i].handle, firmware_.HandleName(handles[i]));
    EXPECT_STATUS(EFI_NOT_FOUND, connected[i].status) << "nothing on this board is a console";
  }
  // The driver, as built, installs no unload function.
  std::vector<sim::EventResult> unloaded = board.Run(board.Description().script[1]);
  ASSERT_EQ(unloaded.size(), 1u);
  EXPECT_EQ(unloaded[0].handle, firmware_.HandleName(firmware_.DriverImageHandle()));
  EXPECT_STATUS(EFI_UNSUPPORTED, unloaded[0].status);
}

TEST_F(BoardTest, TheDiagnosticsSectionPutsTheConsoleHubHobVariableAndSwitchInPlace) {
  // Modes are chosen by position from 0, and an "unsupported" entry keeps its place. So text_mode
  // = 2 is 128x40 and graphics_mode = 1 is 1024x768. The graphics device adds a display of its
  // own, which gives the console's graphics output a rival in the lookup below.
  sim::Board board(firmware_, Read("format = 1\n[diagnostics]\ntrace_hub = true\ndebug_code_hob = true\n"
                                   "debug_code = 0x01\ndisplay_switch = true\n[diagnostics.console]\n"
                                   "text_modes = [\"80x25\", \"unsupported\", \"128x40\"]\ntext_mode = 2\n"
                                   "graphics_modes = [\"800x600\", \"1024x768\"]\ngraphics_mode = 1\n"
                                   "[[device]]\nkind = \"pci_graphics\"\npath = \"PciRoot(0x0)/Pci(0x2,0x0)\"\n"
                                   "displays = [{ adr = 0x80010100 }]\n"));
  const sim::SystemConsole* console = board.Console();
  ASSERT_NE(console, nullptr);
  EXPECT_EQ(firmware_.SystemTable()->ConOut,
            firmware_.InterfaceOn(console->Handle(), EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL_GUID));
  EXPECT_EQ(firmware_.SystemTable()->ConsoleOutHandle, console->Handle());
  EXPECT_EQ(console->Text().Mode().Mode, 2);
  EXPECT_EQ(board.DeviceName(console->Handle()), "console");
  // Installed before the board's devices, the console's graphics output is the one found first.
  void* graphics = nullptr;
  ASSERT_STATUS(EFI_SUCCESS,
                firmware_.BootServices()->LocateProtocol(&EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID, nullptr, &graphics));
  // The width tells the chosen mode from the other one listed: mode 0 would give 800.
  EXPECT_EQ(static_cast<EFI_GRAPHICS_OUTPUT_PROTOCOL*>(graphics)->Mode->Info->HorizontalResolution, 1024u);

  EXPECT_TRUE(firmware_.Trace().Present());
  std::optional<sim::Variable> setting = firmware_.GetVariable(DEBUG_CODE_VARIABLE_NAME, DEBUG_CODE_VARIABLE_GUID);
  ASSERT_TRUE(setting.has_value());
  // The description's debug_code = 0x01 is stored as a single byte, so the whole variable is
  // compared, its length included.
  EXPECT_EQ(setting->data, std::vector<uint8_t>{0x01});
  ASSERT_NE(board.DisplaySwitchModule(), nullptr);
  EXPECT_TRUE(firmware_.HasProtocol(board.DisplaySwitchModule()->Handle(), DISPLAY_SWITCH_PROTOCOL_GUID));

  void* hob_list = nullptr;
  for (const EFI_CONFIGURATION_TABLE& table : firmware_.ConfigurationTables())
    if (table.VendorGuid == EFI_HOB_LIST_GUID) hob_list = table.VendorTable;
  ASSERT_NE(hob_list, nullptr);
  bool found = false;
  // HOBs vary in size and lie one after another, so each step moves on by the current header's own
  // length until the end marker. Name exists only in GUID extension HOBs, which is why the type is
  // tested before the cast.
  for (auto* hob = static_cast<const EFI_HOB_GENERIC_HEADER*>(hob_list); hob->HobType != EFI_HOB_TYPE_END_OF_HOB_LIST;
       hob = reinterpret_cast<const EFI_HOB_GENERIC_HEADER*>(reinterpret_cast<const uint8_t*>(hob) + hob->HobLength))
    found |= hob->HobType == EFI_HOB_TYPE_GUID_EXTENSION &&
             reinterpret_cast<const EFI_HOB_GUID_TYPE*>(hob)->Name == DEBUG_CODE_HOB_GUID;
  EXPECT_TRUE(found) << "the HOB list holds the debug code HOB";
}

// The smallest description still builds a board. The firmware's ConOut stays null, so code running
// on such a board can't count on a console.
TEST_F(BoardTest, WithoutADiagnosticsSectionTheBoardHasNoConsoleAndNoHub) {
  sim::Board board(firmware_, Read("format = 1\n"));
  EXPECT_EQ(board.Console(), nullptr);
  EXPECT_EQ(firmware_.SystemTable()->ConOut, nullptr);
  EXPECT_FALSE(firmware_.Trace().Present());
  EXPECT_EQ(board.DisplaySwitchModule(), nullptr);
}

// The boot ends as a board's script says: the firmware's group is signalled, the runtime phase
// begins inside SMM with that end's protocol, and boot services are gone.
TEST_F(BoardTest, TheBootEndsAtExitBootServicesOrALegacyBoot) {
  // The action and smm texts go straight into the board description, so they must be spelled as
  // the board format spells them.
  const struct {
    const char* action;
    const char* smm;
    const EFI_GUID* smm_signal;
    bool exit_boot_services_seen;  // by the driver's hook, which only a driver outside SMM has
  } cases[] = {
      {"exit_boot_services", "outside", &SMM_EXIT_BOOT_SERVICES_PROTOCOL_GUID, true},
      {"exit_boot_services", "inside", &SMM_EXIT_BOOT_SERVICES_PROTOCOL_GUID, false},
      {"legacy_boot", "outside", &SMM_LEGACY_BOOT_PROTOCOL_GUID, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.action) + " with the driver " + c.smm + " SMM");
    // Each case gets its own firmware instead of the fixture's, because ending the boot clears the
    // boot services pointer and the next case needs it to load the driver. The board is declared
    // second and so is destroyed first.
    sim::Firmware firmware;
    sim::Board board(firmware, Read(std::string("format = 1\n[platform]\nsmm = \"") + c.smm +
                                    "\"\n[[event]]\naction = \"" + c.action + "\"\n"));
    // Wrapping smm in a std::string compares the characters; two plain char pointers would be
    // compared by address.
    EXPECT_EQ(board.DriverLoadOptions().in_smram, std::string(c.smm) == "inside");
    ASSERT_STATUS(EFI_SUCCESS, firmware.LoadDriver(sim::LinkedDriver(), board.DriverLoadOptions()));
    EXPECT_STATUS(EFI_SUCCESS, RunStatus(board, 0));
    EXPECT_TRUE(firmware.BootServicesExited());
    EXPECT_EQ(firmware.SystemTable()->BootServices, nullptr);
    // Exactly one handle must carry the signal, so a protocol that is missing or installed twice
    // both fail.
    EXPECT_EQ(board.Platform().SmmModel()->HandlesWith(*c.smm_signal).size(), 1u);
    // This flag belongs to the driver, not to the case's firmware. The first case leaves it TRUE
    // and the next two expect FALSE, so they also depend on it starting afresh with each load.
    EXPECT_EQ(pcm::ExitBootServicesSeen, c.exit_boot_services_seen ? TRUE : FALSE);
    EXPECT_TRUE(firmware.Faults().empty()) << firmware.Faults().front();
  }
}

}  // namespace
