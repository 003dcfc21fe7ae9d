// Board files read into board descriptions, and malformed ones refused with one message per
// mistake, each at its place in the file.
#include "sim/board/board_file.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "sim/board/board.h"
#include "sim/board/sections.h"
#include "sim/text/device_path_text.h"
#include "tools/flashmap/image.h"

namespace {

using Strings = std::vector<std::string>;

// Reads the text under the fixed name board.toml and renders each error, in the reader's order, as
// the string a user would see. That name is the prefix of the messages the cases expect. An
// accepted text gives an empty list, which is how a case says that nothing is wrong.
Strings Errors(const std::string& text) {
  Strings errors;
  for (const sim::BoardFileError& error : sim::ReadBoardText(text, "board.toml").errors) errors.push_back(error.Text());
  return errors;
}

// Compares complete lists, so a case fails on a missing message, an additional one, a different
// order or a place that is off by one column. The cases that expect several messages also show
// that the reader goes on after a first mistake.
TEST(BoardFile, MistakesAreRefusedEachWithItsPlace) {
  struct Case {
    const char* what;
    std::string text;
    // Lines and columns count from 1, and the column is where the offending value or key begins:
    // in revision = "1.0" the opening quote is the twelfth character, hence 3:12. A key that is
    // missing has no place of its own, so the message points at its table's header, as 2:1 does
    // for a disconnect event without a path.
    Strings errors;
  };
  // Built from the example board's path, since the layout lies in the flash directory beside it;
  // the name board.toml supplies no directory to find a relative layout in.
  const std::string kTwoSkuLayout =
      (std::filesystem::path(sim::ExampleBoard("two-skus")).parent_path() / "flash" / "two-skus.toml").string();
  const std::string kKeyboard =
      "[[device]]\nkind = \"text\"\npath = \"PciRoot(0x0)/Pci(0x1F,0x0)/Acpi(PNP0303,0x0)\"\noffers = [\"input\"]\n";
  const auto map_at = [&](const char* address) {
    return "format = 1\n[flash]\nlayout = \"" + kTwoSkuLayout +
           "\"\n[[platform.pcd.token]]\nspace = \"FlashMapTokenSpace\"\nnumber = 0x30000017\ntype = \"UINT64\"\n"
           "value = " +
           address + "\n";
  };
  // The first three cases settle how far the map's address is checked: its header must lie inside
  // the image, but nothing has to be there. At 0x600FFFF0 only 16 bytes remain before 0x60100000,
  // 12 short of the 28-byte header, while 0x60010000 passes with no map there. An unknown format
  // ends the reading, which is why the misspelt vendr after format 2 goes unreported. The GUID HOB
  // case is one byte over its limit: 65504 bytes, with 24 of header and GUID, make 65528, the
  // largest multiple of 8 that 16 bits hold.
  const Case kCases[] = {
      {"the flash map's address at the image's own map", map_at("0x60000000"), {}},
      {"the flash map's address where the image holds no map", map_at("0x60010000"), {}},
      {"the flash map's address with the header past the image's end",
       map_at("0x600FFFF0"),
       {"board.toml:8:9: token 0x30000017 gives the driver the flash device map at 0x600FFFF0, and the map's 28-byte "
        "header at 0x600FFFF0 does not lie inside the image (0x60000000 to 0x60100000)"}},
      {"TOML syntax",
       "format = 1\n[device\n",
       {"board.toml:2:8: Error while parsing table header: expected ']', saw '\\n'"}},
      {"no format", "name = \"x\"\n", {"board.toml:1:1: the board file needs \"format\""}},
      {"a newer format",
       "format = 2\n[firmware]\nvendr = 1\n",
       {"board.toml:1:10: format 2 is not one this simulator reads (it reads format 1)"}},
      {"an unknown section",
       "format = 1\n[[devices]]\nkind = \"controller\"\n",
       {"board.toml:2:3: unknown key \"devices\" in the board file; did you mean \"device\"?"}},
      {"a value of the wrong type",
       "format = 1\n[firmware]\nrevision = \"1.0\"\n",
       {"board.toml:3:12: \"revision\" must be an integer, not a string"}},
      {"a number out of range",
       "format = 1\n[firmware]\nsystem_table_revision = 0x100000000\n",
       {"board.toml:3:25: \"system_table_revision\" must be from 0 to 0xFFFFFFFF, not 4294967296"}},
      {"an unknown console variable",
       "format = 1\n[console_variables.ConOutDevs]\nhex = \"00\"\n",
       {"board.toml:2:20: unknown key \"ConOutDevs\" in [console_variables]; did you mean \"ConOutDev\"?"}},
      {"a variable given twice over",
       "format = 1\n[console_variables.ConIn]\nhex = \"7FFF0400\"\npaths = []\n",
       {"board.toml:3:7: [console_variables.ConIn] has both \"paths\" and \"hex\""}},
      {"hex that is not bytes",
       "format = 1\n[console_variables.ConIn]\nhex = \"7FFF040\"\n",
       {"board.toml:3:7: \"hex\" must be one or more bytes as pairs of hex digits, spaces allowed between them"}},
      {"a path that does not parse",
       "format = 1\n[[device]]\nkind = \"controller\"\npath = \"PciRoot(0x0)/Pcie(0x1)\"\n",
       {"board.toml:4:8: not a device path: node \"Pcie(0x1)\": unknown node type \"Pcie\""}},
      {"a device on two paths",
       "format = 1\n[[device]]\nkind = \"controller\"\npath = \"PciRoot(0x0),PciRoot(0x1)\"\n",
       {"board.toml:4:8: a device's path has a single instance, not a list"}},
      {"a text device on a display's path",
       "format = 1\n[[device]]\nkind = \"pci_graphics\"\npath = \"PciRoot(0x0)/Pci(0x2,0x0)\"\n"
       "displays = [{ adr = 0x80010100 }]\n"
       "[[device]]\nkind = \"text\"\npath = \"PciRoot(0x0)/Pci(0x2,0x0)/AcpiAdr(0x80010100)\"\noffers = [\"output\"]\n",
       {"board.toml:8:8: a second device on the path \"PciRoot(0x0)/Pci(0x2,0x0)/AcpiAdr(0x80010100)\" (the first is "
        "at line 5)"}},
      {"a text device that offers nothing",
       "format = 1\n[[device]]\nkind = \"text\"\npath = \"PciRoot(0x0)\"\noffers = []\n",
       {"board.toml:5:10: a text device offers \"input\", \"output\" or both"}},
      {"a holder of what is not offered",
       "format = 1\n[[device]]\nkind = \"text\"\npath = \"PciRoot(0x0)\"\noffers = [\"input\"]\nheld_by = \"x\"\n"
       "held = [\"output\"]\n",
       {"board.toml:7:8: a driver can hold only what the device offers"}},
      {"a console on a display without graphics",
       "format = 1\n[[device]]\nkind = \"pci_graphics\"\npath = \"PciRoot(0x0)/Pci(0x2,0x0)\"\n"
       "displays = [{ adr = 1, graphics_output = false, console = true }]\n",
       {"board.toml:5:59: a graphics console draws on a display's graphics output, and this one has none"}},
      {"a key of another kind of device",
       "format = 1\n[[device]]\nkind = \"controller\"\npath = \"PciRoot(0x0)\"\noffers = [\"input\"]\n",
       {"board.toml:5:1: unknown key \"offers\" in a controller [[device]]"}},
      {"an event without its device",
       "format = 1\n[[event]]\naction = \"disconnect\"\n",
       {"board.toml:2:1: a disconnect [[event]] needs \"path\""}},
      {"an event on a device the board lacks",
       "format = 1\n" + kKeyboard + "[[event]]\naction = \"connect\"\npath = \"PciRoot(0x0)\"\n",
       {"board.toml:8:8: no device of the board is on the path \"PciRoot(0x0)\""}},
      {"a graphics controller plugged in",
       "format = 1\n[[device]]\nkind = \"pci_graphics\"\npath = \"PciRoot(0x0)/Pci(0x2,0x0)\"\n"
       "[[event]]\naction = \"add\"\npath = \"PciRoot(0x0)/Pci(0x2,0x0)\"\n",
       {"board.toml:7:8: only text devices are plugged in and removed, and \"PciRoot(0x0)/Pci(0x2,0x0)\" is not one"}},
      {"a device removed twice",
       "format = 1\n" + kKeyboard +
           "[[event]]\naction = \"remove\"\npath = \"PciRoot(0x0)/Pci(0x1F,0x0)/Acpi(PNP0303,0x0)\"\n" +
           "[[event]]\naction = \"remove\"\npath = \"PciRoot(0x0)/Pci(0x1F,0x0)/Acpi(PNP0303,0x0)\"\n",
       {"board.toml:11:8: the device on \"PciRoot(0x0)/Pci(0x1F,0x0)/Acpi(PNP0303,0x0)\" is absent at this point of "
        "the "
        "script, so it cannot be removed"}},
      {"a console without the text mode every console has",
       "format = 1\n[diagnostics.console]\ntext_modes = [\"80x50\"]\n",
       {"board.toml:3:14: text mode 0 of every console is \"80x25\""}},
      {"a mode that is no size",
       "format = 1\n[diagnostics.console]\ntext_modes = [\"80x25\", \"wide\"]\ngraphics_modes = [\"1024x0\"]\n",
       {"board.toml:3:24: a text mode is columns x rows (\"128x40\") or \"unsupported\", not \"wide\"",
        "board.toml:4:19: a graphics mode is width x height (\"1024x768\"), not \"1024x0\""}},
      {"a console starting in a mode it lacks",
       "format = 1\n[diagnostics.console]\ntext_modes = [\"80x25\", \"unsupported\"]\ntext_mode = 1\n"
       "graphics_mode = 0\n",
       {"board.toml:4:13: the console has no text mode 1", "board.toml:5:17: the console has no graphics mode 0"}},
      {"a debug code setting wider than its byte",
       "format = 1\n[diagnostics]\ndebug_code = 0x100\ntrace_hubb = true\n",
       {"board.toml:3:14: \"debug_code\" is the variable's one byte, from 0 to 0xFF",
        "board.toml:4:1: unknown key \"trace_hubb\" in [diagnostics]; did you mean \"trace_hub\"?"}},
      {"a setting of the platform misspelt",
       "format = 1\n[platform]\nsmm = \"insde\"\n",
       {"board.toml:3:7: \"insde\" is not where the driver runs (none, outside, inside); did you mean \"inside\"?"}},
      {"a module arriving late said in the wrong place",
       "format = 1\n[platform]\npointer_registry = \"late\"\n",
       {"board.toml:3:20: \"late\" is not a presence (absent, present); an interface that arrives after the driver is "
        "an install [[event]]"}},
      {"a rate below zero",
       "format = 1\n[platform]\ntsc_hz = -1\n",
       {"board.toml:3:10: \"tsc_hz\" must not be negative, not -1"}},
      {"a GUID cut short",
       "format = 1\n[platform.hob_list]\n[[platform.hob_list.guid_hob]]\nguid = \"DBA6A7E3-BB57\"\nhex = \"\"\n",
       {"board.toml:4:8: \"guid\" must be a GUID, 8-4-4-4-12 hex digits, or the name of one the simulator knows; "
        "\"DBA6A7E3-BB57\" is neither"}},
      {"a GUID HOB too long for its 16-bit length",
       "format = 1\n[[platform.hob_list.guid_hob]]\nguid = \"TscFrequency\"\nhex = \"" + std::string(2 * 65505, '0') +
           "\"\n",
       {"board.toml:4:7: a GUID HOB holds at most 65504 bytes of data, its length being 16 bits"}},
      {"a table given as one table, not an array of them",
       "format = 1\n[platform.configuration_table]\nguid = \"TscFrequency\"\nhex = \"00\"\n",
       {"board.toml:2:1: \"configuration_table\" must be an array of tables, written "
        "[[platform.configuration_table]]"}},
      {"the HOB list as a plain table",
       "format = 1\n[[platform.configuration_table]]\nguid = \"7739F24C-93D7-11D4-9A3A-0090273FC14D\"\nhex = "
       "\"00\"\n",
       {"board.toml:3:8: the HOB list's table is built from [platform.hob_list]"}},
      {"a table given twice",
       "format = 1\n[[platform.configuration_table]]\nguid = \"TscFrequency\"\nhex = \"00\"\n"
       "[[platform.configuration_table]]\nguid = \"DBA6A7E3-BB57-4BE7-8AF8-D578DB7E5687\"\nhex = \"01\"\n",
       {"board.toml:6:8: a second configuration table TscFrequency (the first is at line 3)"}},
      {"an interface the driver calls through, given as bytes",
       "format = 1\n[[platform.interface]]\nguid = \"Pcd\"\nhex = \"00\"\n",
       {"board.toml:3:8: an interface given as bytes is one the driver never calls through: SharedList or SharedState, "
        "not Pcd"}},
      {"a shared interface of the wrong size",
       "format = 1\n[[platform.interface]]\nguid = \"SharedState\"\nhex = \"00 01\"\n",
       {"board.toml:4:7: the SharedState interface is 24 bytes, not 2"}},
      {"PCD tokens that cannot be",
       "format = 1\n[[platform.pcd.token]]\nspace = \"TscFrequency\"\nnumber = 0\ntype = \"UINT8\"\nvalue = 256\n"
       "[[platform.pcd.token]]\nspace = \"TscFrequency\"\nnumber = 1\ntype = \"U32\"\nvalue = 1\n"
       "[[platform.pcd.token]]\nspace = \"TscFrequency\"\nnumber = 2\ntype = \"UINT32\"\nvalue = 1\nhex = \"00\"\n"
       "[[platform.pcd.token]]\nspace = \"TscFrequency\"\nnumber = 3\ntype = \"UINT32\"\nhex = \"00 00\"\n"
       "[[platform.pcd.token]]\nspace = \"TscFrequency\"\nnumber = 4\ntype = \"VOID*\"\nvalue = 4\n"
       "[[platform.pcd.token]]\nspace = \"TscFrequency\"\nnumber = 5\ntype = \"UINT32\"\nvalue = 4\nmax_size = 8\n"
       "[[platform.pcd.token]]\nspace = \"TscFrequency\"\nnumber = 6\ntype = \"VOID*\"\nhex = \"001122\"\nmax_size = "
       "2\n"
       "[[platform.pcd.token]]\nspace = \"TscFrequency\"\nnumber = 6\ntype = \"BOOLEAN\"\nvalue = 1\n",
       {"board.toml:4:10: token number 0 is not a token: the database numbers its tokens from 1",
        "board.toml:6:9: a UINT8 value is at most 0xFF, not 0x100",
        "board.toml:10:8: \"U32\" is not a PCD type (UINT8, UINT16, UINT32, UINT64, BOOLEAN, VOID*)",
        "board.toml:17:7: a [[platform.pcd.token]] has both \"value\" and \"hex\"",
        "board.toml:22:7: a UINT32 value is 4 bytes, not 2",
        "board.toml:27:9: a VOID* token's value is given as \"hex\"",
        "board.toml:33:12: \"max_size\" is the most a VOID* token holds; a UINT32 token holds its width",
        "board.toml:39:12: \"max_size\" is at least the value's 3 bytes",
        "board.toml:44:9: \"value\" must be true or false, not an integer"}},
      {"a boot script record's address given by the board",
       "format = 1\n[[platform.pcd.token]]\nspace = \"A1AFF049-FDEB-442A-B320-13AB4CB72BBC\"\nnumber = 0x30000\n"
       "type = \"UINT64\"\nvalue = 2\n",
       {"board.toml:4:10: token 0x30000 holds the address of a boot script record, published at run time: a board "
        "leaves it 0"}},
      {"a PCD token defined twice",
       "format = 1\n[[platform.pcd.token]]\nspace = \"TscFrequency\"\nnumber = 7\ntype = \"BOOLEAN\"\nvalue = true\n"
       "[[platform.pcd.token]]\nspace = \"TscFrequency\"\nnumber = 7\ntype = \"UINT8\"\nvalue = 1\n",
       {"board.toml:9:10: a second token 0x7 in the space TscFrequency (the first is at line 4)"}},
      {"an interface installed that arrives otherwise",
       "format = 1\n[platform]\npointer_registry = \"present\"\n[[event]]\naction = \"install\"\ninterface = "
       "\"pointer_registry\"\n[[event]]\naction = \"install\"\ninterface = \"watched_interface\"\n[[event]]\n"
       "action = \"install\"\ninterface = \"watched_interface\"\n[[event]]\naction = \"install\"\ninterface = "
       "\"registry\"\n",
       {"board.toml:6:13: \"pointer_registry\" is there before the driver ([platform] pointer_registry = \"present\"), "
        "so no event installs it",
        "board.toml:12:13: \"watched_interface\" is installed by an earlier event already",
        "board.toml:15:13: \"registry\" is not an interface of another module (pointer_registry, watched_interface)"}},
      {"a lock box service misspelt",
       "format = 1\n[platform]\nsmm = \"outside\"\n[lock_box]\nservice = \"answer\"\n",
       {"board.toml:5:11: \"answer\" is not a lock box service (answering, silent, absent)"}},
      {"a lock box service without SMM",
       "format = 1\n[lock_box]\nservice = \"silent\"\n",
       {"board.toml:2:1: the lock box service runs inside SMM, and the board's [platform] has smm = \"none\""}},
      {"a script with no module to record it",
       "format = 1\n[boot_script]\nscript_length = 0x40\n",
       {"board.toml:2:1: [boot_script] needs \"writer\""}},
      {"the record's token of another type than the platform's, for a script module",
       "format = 1\n[[platform.pcd.token]]\nspace = \"BootScriptTokenSpace\"\nnumber = 0x30000\ntype = "
       "\"UINT32\"\nvalue = 0\n[boot_script]\nwriter = \"after_driver\"\n",
       {"board.toml:5:8: the platform defines token 0x30000 of the space BootScriptTokenSpace as UINT64, not UINT32"}},
      {"a script module on a board without a PCD database",
       "format = 1\n[boot_script]\nwriter = \"before_driver\"\n",
       {"board.toml:3:10: the module recording the script finds or publishes the DXE-side record through the PCD "
        "database, and the board's [platform] has no [platform.pcd]"}},
      {"a table of no pages",
       "format = 1\n[boot_script]\nwriter = \"after_driver\"\ntable_pages = 0\n",
       {"board.toml:4:15: \"table_pages\" must be from 1 to 256, not 0"}},
      {"a runtime phase of its own",
       "format = 1\n[platform]\nsmm = \"inside\"\n[[event]]\naction = \"runtime_phase\"\nsignal = "
       "\"exit_boot_services\"\n",
       {"board.toml:5:10: \"runtime_phase\" is no event: the runtime phase begins as boot services end; write action = "
        "\"exit_boot_services\" instead"}},
      {"a runtime phase of its own with no signal named",
       "format = 1\n[[event]]\naction = \"runtime_phase\"\n",
       {"board.toml:3:10: \"runtime_phase\" is no event: the runtime phase begins as boot services end; write action = "
        "\"exit_boot_services\" instead"}},
      {"a runtime phase of its own for a legacy boot",
       "format = 1\n[platform]\nsmm = \"inside\"\n[[event]]\naction = \"runtime_phase\"\nsignal = \"legacy_boot\"\n",
       {"board.toml:5:10: \"runtime_phase\" is no event: the runtime phase begins as boot services end; write action = "
        "\"legacy_boot\" instead"}},
      {"an event after ExitBootServices",
       "format = 1\n[[event]]\naction = \"exit_boot_services\"\n[[event]]\naction = \"connect_all\"\n",
       {"board.toml:5:10: boot services have ended at the exit_boot_services [[event]] before this one, and no event "
        "comes after that"}},
      {"the end of a boot that has ended",
       "format = 1\n[[event]]\naction = \"legacy_boot\"\n[[event]]\naction = \"exit_boot_services\"\n",
       {"board.toml:5:10: boot services have ended at the legacy_boot [[event]] before this one, and no event comes "
        "after that"}},
      {"a date that is no TOML date",
       "format = 1\n[firmware_information]\nbuild_date = \"2023-05-17\"\n",
       {"board.toml:3:14: \"build_date\" must be a date (2023-05-17), not a string"}},
      {"a text too long for its place",
       "format = 1\n[firmware_information]\ntexts = [\"1234567890123456789012345\"]\n",
       {"board.toml:2:1: [firmware_information]: identification text 1 holds at most 24 characters"}},
      {"a year the region cannot hold",
       "format = 1\n[firmware_information]\nrelease_date = 1999-12-31\n",
       {"board.toml:2:1: [firmware_information]: release year - 2000 -1 is not from 0 to 99"}},
      {"a region given twice over",
       "format = 1\n[firmware_information]\nfile = \"info.bin\"\ntexts = []\n",
       {"board.toml:4:9: [firmware_information] takes either \"file\" or the region's fields, not both"}},
      {"a firmware information region beside a flash image",
       "format = 1\n[flash]\nlayout = \"" + kTwoSkuLayout + "\"\n[firmware_information]\ntexts = [\"A\"]\n",
       {"board.toml:4:1: [firmware_information] makes a flash image of its own, and [flash] gives one: put the region "
        "in that image's layout (type \"firmware-info\")"}},
      {"the map's address declared besides",
       "format = 1\n[[platform.pcd.token]]\nspace = \"C51F1883-DF00-4F6A-08A0-369F6098FDAF\"\nnumber = 0x30000017\n"
       "type = \"UINT64\"\nvalue = 0\n[firmware_information]\ntexts = [\"A\"]\n",
       {"board.toml:7:1: [firmware_information] publishes the flash device map's address, which [platform.pcd] "
        "declares as well: leave the token out there"}},
      {"a region file that is not there",
       "format = 1\n[firmware_information]\nfile = \"no-such-region.bin\"\n",
       {"board.toml:3:8: \"file\": no-such-region.bin cannot be read"}},
      {"costs out of their range, of the wrong type, misspelt",
       "format = 1\n[costs]\nspi_clock_hz = 0\nport_access_ns = 1_000_000_001\nmmio_read_ns = -1\n"
       "hash_mb_per_second = \"fast\"\nmmio_writes_ns = 5\n",
       {"board.toml:3:16: \"spi_clock_hz\" must be from 1 to 1000000000 Hz, not 0",
        "board.toml:4:18: \"port_access_ns\" must be from 1 to 1000000000 ns, not 1000000001",
        "board.toml:5:16: \"mmio_read_ns\" must not be negative, not -1",
        "board.toml:6:22: \"hash_mb_per_second\" must be an integer, not a string",
        "board.toml:7:1: unknown key \"mmio_writes_ns\" in [costs]; did you mean \"mmio_write_ns\"?"}},
      {"every mistake of a file, in its order",
       "format = 1\n[firmware]\nvendor = 1\n[[event]]\naction = \"conect_all\"\n[[device]]\nkind = \"txt\"\npath = "
       "\"X\"\n",
       {"board.toml:3:10: \"vendor\" must be a string, not an integer",
        "board.toml:5:10: \"conect_all\" is not an event (connect_all, connect, disconnect, remove, add, unload, "
        "install, ready_to_lock, exit_boot_services, legacy_boot); did you mean \"connect_all\"?",
        "board.toml:7:8: \"txt\" is not a kind of device (controller, text, pci_graphics); did you mean \"text\"?"}},
  };
  for (const Case& c : kCases) EXPECT_EQ(Errors(c.text), c.errors) << c.what;
}

TEST(BoardFile, AMissingFileIsRefusedAsAWhole) {
  // Nothing was read, so the message has no line or column: it names the path as given and ends
  // with the system's text for a missing file.
  EXPECT_EQ(sim::ReadBoardFile("no/such/board.toml").errors.front().Text(),
            "no/such/board.toml: cannot read the board file: No such file or directory");
}

// Pins the shipped example to its content, so an edit to the board file that changes the machine
// must be made here too. Counts are asserted before elements are indexed, because an index past
// the end of a vector is undefined behaviour and would hide the real failure.
TEST(BoardFile, TheDesktopExampleDescribesThePcItsCommentsDescribe) {
  sim::BoardFileResult file = sim::ReadBoardFile(sim::ExampleBoard("desktop"));
  // The streamed text is evaluated only when the assertion fails, so front() is not called on the
  // empty list of a board that was accepted. Stopping here also keeps the later lines from judging
  // a half-filled description.
  ASSERT_TRUE(file.ok()) << file.errors.front().Text();
  const sim::BoardDescription& board = file.board;
  EXPECT_EQ(board.name, "Desktop PC");
  // The revision keeps the major version in its upper 16 bits and the minor, as 70, in its lower:
  // 0x00020046.
  EXPECT_EQ(board.firmware.system_table_revision, EFI_2_70_SYSTEM_TABLE_REVISION);

  ASSERT_EQ(board.console_variables.size(), 3u);
  for (const sim::ConsoleVariableDescription& variable : board.console_variables)
    EXPECT_EQ(variable.attributes, 0x7u) << "non-volatile, boot and runtime access, as a boot manager writes them";
  const std::string serial = "PciRoot(0x0)/Pci(0x1F,0x0)/Acpi(PNP0501,0x0)/Uart(115200,8,N,1)/VenPcAnsi()";
  EXPECT_EQ(board.console_variables[1].name, u"ConOut");
  // The comma joins two instances into one multi-instance path, the display first and the serial
  // terminal second. The expected bytes come from the path parser, so the comparison covers the
  // order of the instances and the end nodes between and after them.
  EXPECT_EQ(board.console_variables[1].data,
            sim::ParseDevicePath("PciRoot(0x0)/Pci(0x2,0x0)/AcpiAdr(0x80010100)," + serial));

  ASSERT_EQ(board.devices.size(), 5u);
  // std::get throws when the device is of another kind, which fails the test, so the kind needs no
  // check of its own.
  const auto& graphics = std::get<sim::PciGraphics>(board.devices[1].model);
  EXPECT_EQ(graphics.location.device, 2u);
  ASSERT_EQ(graphics.children.size(), 2u);
  EXPECT_TRUE(graphics.children[0].console);
  EXPECT_FALSE(graphics.children[1].console);
  const auto& terminal = std::get<sim::TextDevice>(board.devices[4].model);
  EXPECT_TRUE(terminal.input && terminal.output);
  EXPECT_TRUE(terminal.held_by.empty());
  ASSERT_EQ(board.script.size(), 3u);
  EXPECT_EQ(board.script[0].action, sim::ScriptAction::ConnectAll);

  const sim::DiagnosticsDescription& diagnostics = board.diagnostics;
  EXPECT_TRUE(diagnostics.trace_hub && diagnostics.debug_code_hob && diagnostics.display_switch);
  // No value is different from zero: the board leaves the setting unsaid rather than setting its
  // byte to 0.
  EXPECT_FALSE(diagnostics.debug_code.has_value());
  ASSERT_TRUE(diagnostics.console.has_value());
  ASSERT_EQ(diagnostics.console->text.size(), 5u);
  // A mode the console lacks keeps its entry, empty, so that the index of each later mode stays
  // its mode number. Dropping it would shift mode 2 to 1 and make text_mode select the wrong size.
  EXPECT_FALSE(diagnostics.console->text[1].has_value()) << "no 80x50 mode";
  // text_mode and graphics_mode are indexes into the lists, so the size is checked through them
  // rather than at a fixed position. The reader refuses a start mode that the list lacks, as the
  // mistakes test shows, which keeps both indexes in range.
  EXPECT_EQ(diagnostics.console->text[diagnostics.console->text_mode]->columns, 240u);
  EXPECT_EQ(diagnostics.console->graphics[diagnostics.console->graphics_mode].width, 1920u);
  EXPECT_EQ(board.script[1].action, sim::ScriptAction::Install);
  EXPECT_EQ(board.script[1].module, sim::ModuleInterface::WatchedInterface);
  EXPECT_EQ(board.script[2].action, sim::ScriptAction::ReadyToLock);

  // A PI platform: a HOB list without the TSC frequency, the PCD database, SMM with the driver
  // outside it, the pointer registry from the start and the watched interface later.
  const sim::PlatformServicesConfig& services = board.platform.services;
  EXPECT_EQ(board.platform.driver_code_type, EfiBootServicesCode);
  EXPECT_EQ(services.smm, sim::SmmPresence::DriverOutsideSmm);
  EXPECT_EQ(services.pointer_registry, sim::Arrival::BeforeDriver);
  // An interface that comes after the driver is written as an install event, not as a platform
  // setting, so its arrival is read from the set-up made from the whole board. It goes with
  // script[1] above.
  EXPECT_EQ(sim::SetUpOf(board).platform.watched_interface, sim::Arrival::Later);
  EXPECT_EQ(services.tsc_hz, 3'600'000'000u);
  ASSERT_TRUE(services.hob_list.has_value());
  // An empty list and no list are different boards: the optional has a value here, so the platform
  // has a HOB list, only with no HOBs described for it.
  EXPECT_TRUE(services.hob_list->empty());
  ASSERT_TRUE(services.pcd.has_value());
  ASSERT_EQ(services.pcd->size(), 5u);
  const sim::PlatformServicesConfig::PcdToken& flash_map = services.pcd->front();
  // The braces need the outer parentheses: the preprocessor would otherwise take the commas inside
  // them for the macro's argument separators. Space and number together identify a token, and this
  // pair is the one that holds the flash device map's address.
  EXPECT_EQ(flash_map.space, (EFI_GUID{0xC51F1883, 0xDF00, 0x4F6A, {0x08, 0xA0, 0x36, 0x9F, 0x60, 0x98, 0xFD, 0xAF}}));
  EXPECT_EQ(flash_map.token, 0x30000017u);
  EXPECT_EQ(flash_map.type, sim::PcdDatabase::Type::U64);
  // The value is kept as bytes, and a UINT64 has to fill its width: 8 bytes, even for zero.
  EXPECT_EQ(flash_map.value, std::vector<uint8_t>(8, 0));
}

// Checks an example whose settings depend on one another: the lock box service needs a platform
// with SMM, and the module that records the boot script needs the PCD database. The mistakes test
// has the refusals for boards that break these rules.
TEST(BoardFile, TheSmmExampleDescribesItsSmmBootScriptModuleAndSignals) {
  sim::BoardFileResult file = sim::ReadBoardFile(sim::ExampleBoard("s3-resume-smm"));
  ASSERT_TRUE(file.ok()) << file.errors.front().Text();
  const sim::PlatformServicesConfig& services = file.board.platform.services;
  EXPECT_EQ(services.smm, sim::SmmPresence::DriverInsideSmm);
  EXPECT_EQ(file.board.lock_box.service, sim::LockBoxPresence::Answering);
  const sim::BootScriptDescription& boot_script = file.board.boot_script;
  EXPECT_EQ(boot_script.writer, sim::Arrival::BeforeDriver);
  EXPECT_EQ(boot_script.script_length, 0x40u);
  EXPECT_EQ(boot_script.table_pages, 2u);
  ASSERT_TRUE(services.pcd.has_value());
  ASSERT_EQ(services.pcd->size(), 2u);
  EXPECT_EQ(services.pcd->front().token, 0x30000u);
  ASSERT_EQ(file.board.script.size(), 4u);
  EXPECT_EQ(file.board.script[1].action, sim::ScriptAction::ReadyToLock);
  // The end of boot services is the last of the four events by necessity: the reader refuses an
  // event after it.
  EXPECT_EQ(file.board.script[3].action, sim::ScriptAction::ExitBootServices);
}

// Covers both sources of the region, which exclude each other: fields that the reader lays out as
// bytes, and a file named by the board. The date and time are unquoted, since TOML has types for
// them and a quoted date is refused as a string.
TEST(BoardFile, TheFirmwareInformationRegionComesFromItsFieldsOrAFileBesideTheBoard) {
  sim::BoardFileResult fields = sim::ReadBoardText(
      "format = 1\n[firmware_information]\nbuild_date = 2023-05-17\nbuild_time = 09:05:07\n"
      "texts = [\"A\", \"B\"]\nproduct = \"P\"\nsize = 400\n",
      "b.toml");
  ASSERT_TRUE(fields.ok()) << fields.errors.front().Text();
  const std::vector<uint8_t>& region = *fields.board.firmware_information;
  ASSERT_EQ(region.size(), 400u);
  // Date and time are stored with one decimal digit in each half byte, so 17 becomes 0x17 and not
  // 0x11. Bytes 6 to 8 hold year, month and day, the year counted from 2000, byte 9 is zero, and
  // bytes 10 to 12 hold hour, minute and second.
  EXPECT_EQ(std::vector<uint8_t>(region.begin() + 6, region.begin() + 13),
            (std::vector<uint8_t>{0x23, 0x05, 0x17, 0x00, 0x09, 0x05, 0x07}));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&region[14])), "A");
  // The two texts lie 25 bytes apart, 24 characters and a terminating zero: 14 + 25 = 39. A
  // std::string made from a pointer ends at the first zero byte, so a missing terminator would
  // show here as extra characters.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&region[39])), "B");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&region[65])), "");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&region[347])), "$PRODEXP");

  const std::filesystem::path directory = testing::TempDir() + "/firmware-information-board";
  std::filesystem::create_directories(directory);
  const std::string bytes = "\x01\x02\x00\xFF";
  std::ofstream(directory / "info.bin", std::ios::binary) << bytes;
  // Each stream is a temporary that is closed at the end of its statement, so both files are
  // written out before the board is read.
  std::ofstream(directory / "board.toml") << "format = 1\n[firmware_information]\nfile = \"info.bin\"\n";
  // Read from a path this time, because the name info.bin is looked up beside the board file and
  // not in the working directory.
  sim::BoardFileResult file = sim::ReadBoardFile((directory / "board.toml").string());
  ASSERT_TRUE(file.ok()) << file.errors.front().Text();
  EXPECT_EQ(*file.board.firmware_information, std::vector<uint8_t>(bytes.begin(), bytes.end()));
}

// The bytes begin a device path node whose length field, 0C 00, claims 12 bytes where 5 are given.
// A board may describe such a variable on purpose, so the reader checks the hex and leaves the
// meaning alone.
TEST(BoardFile, AVariableGivenInHexKeepsItsBytesHoweverBroken) {
  sim::BoardFileResult file = sim::ReadBoardText(
      "format = 1\n[console_variables.ConOut]\nhex = \"\"\"\n02 01 0C\n00 d0\"\"\"\nattributes = 0x6\n", "b.toml");
  ASSERT_TRUE(file.ok()) << file.errors.front().Text();
  // The hex is a multi-line TOML string: TOML drops the line break after the opening quotes, the
  // one between 0C and 00 counts as space between pairs, and the lower-case d0 reads like D0.
  EXPECT_EQ(file.board.console_variables[0].data, (std::vector<uint8_t>{0x02, 0x01, 0x0C, 0x00, 0xD0}));
  EXPECT_EQ(file.board.console_variables[0].attributes, 0x6u);
}

// A flash image file is placed where the board says, its map found by its signature unless the
// board says where it is; the section's other keys fill in the rest of the flash support's platform.
TEST(BoardFile, AFlashImageIsPlacedWhereTheBoardSays) {
  // The process id keeps test runs going on at the same time out of each other's directory.
  const std::filesystem::path directory =
      std::filesystem::temp_directory_path() / ("board_file_flash_" + std::to_string(::getpid()));
  std::filesystem::create_directories(directory);
  // The image is built here rather than taken from an example, so its numbers are known: 4 KiB
  // that end at 0x60001000, with the map at offset 0x100.
  flashmap::Layout layout;
  layout.size = 0x1000;
  layout.base = 0x60000000;
  layout.map_offset = 0x100;
  const std::vector<uint8_t> image = flashmap::BuildImage(layout);
  std::ofstream(directory / "flash.bin", std::ios::binary)
      .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  std::ofstream(directory / "blank.bin") << std::string(0x100, '\xFF');
  // No board file is written under this name: the text is passed in directly, and the path serves
  // as the prefix of the messages and gives the directory in which image names are looked up.
  const std::string board = (directory / "board.toml").string();
  const std::string flash = "format = 1\n[flash]\n";

  sim::BoardFileResult file =
      sim::ReadBoardText(flash +
                             "image = \"flash.bin\"\nbase = 0x60000000\nactive_sku = 3\nhash_protocol = false\n"
                             "smbus_io_base = 0xEFA0\n",
                         board);
  ASSERT_TRUE(file.ok()) << file.errors.front().Text();
  ASSERT_TRUE(file.board.flash.has_value());
  const sim::FlashDescription& described = *file.board.flash;
  ASSERT_TRUE(described.image.has_value());
  EXPECT_EQ(described.image->base, 0x60000000u);
  // The board gives no map key, so this address comes from the search: the signature is found at
  // offset 0x100, and 0x60000000 + 0x100 is 0x60000100.
  EXPECT_EQ(described.image->map_address, 0x60000100u);
  EXPECT_EQ(described.image->image, image);
  EXPECT_EQ(described.active_sku, 3u);
  EXPECT_FALSE(described.hash_protocol);
  EXPECT_EQ(described.smbus_io_base, 0xEFA0);

  const std::string at = board + ":3:";
  EXPECT_EQ(sim::ReadBoardText(flash + "image = \"flash.bin\"\nbase = 0x60000000\nmap = 0x60000FF0\n", board)
                .errors.front()
                .Text(),
            board + ":5:7: \"map\" must leave the table's 28-byte header inside the image");
  // Without a map key the reader has to search, and an image of nothing but 0xFF bytes gives it no
  // signature to find. The message is placed at the image because there is no map value to point
  // to.
  EXPECT_EQ(sim::ReadBoardText(flash + "image = \"blank.bin\"\nbase = 0x60000000\n", board).errors.front().Text(),
            at + "9: the image holds no flash device map (no \"HFDM\"); \"map\" says where it is");
  EXPECT_EQ(sim::ReadBoardText(flash + "image = \"none.bin\"\nbase = 0x60000000\n", board).errors.front().Text(),
            at + "9: cannot read the image " + (directory / "none.bin").string());
  EXPECT_EQ(sim::ReadBoardText(flash + "image = \"flash.bin\"\nbase = 0xFFFFF800\n", board).errors.front().Text(),
            at + "9: the image must hold bytes and end by 4 GiB, where \"base\" puts it");
  std::filesystem::remove_all(directory);
}

// The loader reads whatever an integrator writes, half-written files included: every prefix of
// every example is read without a crash, and any that is accepted builds.
TEST(BoardFile, NoPrefixOfAnExampleCrashesTheLoader) {
  // Every board shipped in examples/, so that a new one cannot be left out.
  std::vector<std::string> examples;
  // The directory is listed without going into its subdirectories, so the flash layouts, which are
  // TOML files too but no boards, stay out.
  for (const std::filesystem::directory_entry& entry :
       std::filesystem::directory_iterator(std::filesystem::path(sim::ExampleBoard("desktop")).parent_path()))
    if (entry.path().extension() == ".toml") examples.push_back(entry.path().string());
  // Directory order is unspecified; sorting makes the examples and their failures come in the same
  // order everywhere.
  std::sort(examples.begin(), examples.end());
  // Guards against a listing that found nothing, with which the loop below would pass without
  // testing anything. The paths are compared as strings, so both sides have to be spelt alike.
  ASSERT_NE(std::find(examples.begin(), examples.end(), sim::ExampleBoard("desktop")), examples.end());
  for (const std::string& example : examples) {
    const std::string& path = example;
    sim::BoardFileResult whole = sim::ReadBoardFile(path);
    ASSERT_TRUE(whole.ok()) << whole.errors.front().Text();
    FILE* in = std::fopen(path.c_str(), "rb");
    ASSERT_NE(in, nullptr);
    std::string text;
    // c is an int because fgetc returns EOF as a value outside the range of bytes; in a char, a
    // 0xFF byte could pass for the end of the file.
    for (int c; (c = std::fgetc(in)) != EOF;) text += static_cast<char>(c);
    std::fclose(in);
    size_t accepted = 0;
    // Both ends are included, from the empty text to the whole file, which makes size + 1
    // readings. The work grows with the square of the size: an example of 10,000 bytes costs about
    // 50 million bytes of reading.
    for (size_t length = 0; length <= text.size(); ++length) {
      sim::BoardFileResult prefix = sim::ReadBoardText(std::string_view(text).substr(0, length), path);
      // A refusal is a proper answer to a cut-off file. What is looked for is a crash, or a prefix
      // that is accepted and then cannot be built.
      if (!prefix.ok()) continue;
      ++accepted;
      sim::Firmware firmware;
      EXPECT_NO_THROW(sim::Board(firmware, prefix.board)) << example << " cut at byte " << length;
    }
    // The last length is the whole text, which was accepted above, so a zero would mean that
    // reading from text and reading from the file disagree.
    EXPECT_GT(accepted, 0u) << "the whole file at least";
  }
}

}  // namespace
