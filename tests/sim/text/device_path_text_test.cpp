/*
 * Checks the conversion between binary UEFI device paths and their text in both directions. Text
 * goes through TryParseDevicePath, which returns bytes or an error, or through ParseDevicePath,
 * which returns the bytes or throws; DevicePathToText turns bytes back into text. Round trips show
 * that the two directions agree, and tables of literal bytes pin the encoding itself. The rest
 * covers damaged input: binary paths that break off or carry wrong lengths, and text that has to
 * be refused with a reason. The tests are table driven and share nothing but the constant end node
 * and two small helpers.
 */
#include "sim/text/device_path_text.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace sim {
namespace {

using Bytes = std::vector<uint8_t>;

// A node starts with its type, its subtype and a 16-bit little-endian Length that counts these
// four bytes too. Type 0x7F with subtype 0xFF ends the whole path, while subtype 0x01 ends just
// one instance of it.
const Bytes kEnd = {0x7F, 0xFF, 0x04, 0x00};

// Takes its argument by value, so the nodes passed in stay as they were and can be used again
// without the end node.
Bytes WithEnd(Bytes nodes) {
  nodes.insert(nodes.end(), kEnd.begin(), kEnd.end());
  return nodes;
}

// Passes the raw pointer with a separate limit, so a test can make the printer stop before the
// buffer ends. max_bytes must not be larger than bytes.size().
std::string Print(const Bytes& bytes, size_t max_bytes) {
  return DevicePathToText(reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(bytes.data()), max_bytes);
}

TEST(DevicePathText, CanonicalTextsSurviveParseAndPrint) {
  // These are texts the printer itself produces, so the round trip must return them character for
  // character. The empty text is a path with nothing but an end node. A comma outside parentheses
  // separates instances, and the last entry has five of them, three being empty. The quoted serial
  // number holds a comma, parentheses and a slash, none of which may split the node.
  const char* const kTexts[] = {
      "",
      "PciRoot(0x0)/Pci(0x2,0x0)/AcpiAdr(0x80010100)",
      "PciRoot(0x0)/Pci(0x2,0x0)/AcpiAdr(0x80010100,0x80010200)",
      "PciRoot(0x0)/Pci(0x14,0x0)/USB(0x3,0x0)",
      "PciRoot(0x0)/Pci(0x14,0x0)/USB(0x3,0x0)/USB(0x1,0x1)",
      "PciRoot(0x0)/Pci(0x1F,0x0)/Serial(0x0)/Uart(115200,8,N,1)/VenPcAnsi()",
      "PciRoot(0x0)/Pci(0x1F,0x0)/Serial(0x1)/Uart(9600,7,E,1.5)/VenVt100()",
      "PciRoot(0x0)/Pci(0x1F,0x0)/Serial(0x0)/Uart(0,0,D,D)/VenVt100Plus()",
      "PciRoot(0x0)/Pci(0x1F,0x0)/Serial(0x0)/Uart(57600,8,O,2)/VenUtf8()",
      "PciRoot(0x0)/Pci(0x1F,0x0)/Keyboard(0x0)",
      "PciRoot(0x0)/Pci(0x1F,0x0)/Floppy(0x0)",
      "PciRoot(0x0)/Pci(0x1F,0x0)/ParallelPort(0x0)",
      "PciRoot(0x0)/Pci(0x1F,0x0)/Acpi(PNP0F13,0x0)",
      "PciRoot(0x0)/Pci(0x1F,0x0)/Acpi(0x0,0x5)",
      "PcieRoot(0x1)/Pci(0x1C,0x4)/Pci(0x0,0x0)/Sata(0x0,0xFFFF,0x0)",
      "PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x1,0x0,0x0)/HD(1,GPT,12345678-1234-5678-9ABC-DEF012345678,0x800,0x100000)/"
      "\\EFI\\BOOT\\BOOTX64.EFI",
      "PciRoot(0x0)/Pci(0x1F,0x2)/Scsi(0x0,0x0)/HD(2,MBR,0xDEADBEEF,0x800,0x1000)",
      "PciRoot(0x0)/Pci(0x1F,0x2)/Sata(0x0,0xFFFF,0x0)/CDROM(0x0,0x13C,0x2000)",
      "PciRoot(0x0)/Pci(0x14,0x0)/UsbClass(0x46D,0xC52B,0x3,0x1,0x1)",
      "PciRoot(0x0)/Pci(0x14,0x0)/UsbWwid(0x46D,0xC52B,0x2,\"2A1F, rev (B)/x\")",
      "PciRoot(0x0)/Pci(0x1C,0x0)/PcCard(0x0)",
      "MemoryMapped(0xB,0xFF000000,0xFFFFFFFF)/Ctrl(0x0)",
      "VenHw(E0C14753-F9BE-11D2-9A0C-0090273FC14D)",
      "VenHw(E0C14753-F9BE-11D2-9A0C-0090273FC14D,00FF10AB)",
      "PciRoot(0x0)/Pci(0x1F,0x0)/Serial(0x0)/Uart(115200,8,N,1)/VenMsg(11111111-2222-3333-4444-555555555555,01)",
      "VenMedia(11111111-2222-3333-4444-555555555555)",
      "AcpiEx(PNP0A08,PNP0A03,0x0,,,)",
      "AcpiEx(0x1,PNP0A03,0x2,HIDTEXT,CIDTEXT,UIDTEXT)",
      "Fv(7CB8BDC9-F8EB-4F34-AAEA-3EE4AF6516A1)/FvFile(462CAA21-7614-4503-836E-8AB6F4662331)",
      "\\EFI\\Ünïcödé\\€.efi",
      "Path(3,99,ABCD)",
      "Path(0,0)",
      "Path(127,2)",
      "PciRoot(0x0)/Pci(0x2,0x0),PciRoot(0x0)/Pci(0x1F,0x0)/Serial(0x0)/Uart(115200,8,N,1)/VenPcAnsi()",
      ",PciRoot(0x0),,Ctrl(0x1),",
  };
  for (const char* text : kTexts) {
    SCOPED_TRACE(text);
    ParsedDevicePath parsed = TryParseDevicePath(text);
    // Stops here with the parser's own message, as printing the empty bytes of a failed parse
    // would only add a misleading mismatch.
    ASSERT_TRUE(parsed.ok()) << parsed.error;
    EXPECT_EQ(DevicePathToText(parsed.bytes), text);
  }
}

// The parser accepts more spellings than the printer writes: decimal or hex numbers, either letter
// case, and general forms of nodes that have a name of their own.
TEST(DevicePathText, OtherSpellingsParseToTheCanonicalNode) {
  struct Case {
    const char* text;
    const char* canonical;
  };
  // 0x0A0341D0 is the 32-bit encoding of PNP0A03, so it prints as PciRoot. 0x1C200 is 115200. The
  // data 0002 in the Path form is function 0 followed by device 2, the order in which the node
  // stores them.
  const Case kCases[] = {
      {"Acpi(PNP0A03,0)", "PciRoot(0x0)"},
      {"Acpi(PNP0A08,0x2)", "PcieRoot(0x2)"},
      {"Acpi(PNP0501,0x0)", "Serial(0x0)"},
      {"Acpi(0x0A0341D0,0x0)", "PciRoot(0x0)"},
      {"Pci(31,0)", "Pci(0x1F,0x0)"},
      {"Pci(0x1f,0X0)", "Pci(0x1F,0x0)"},
      {"Uart(0x1C200,8,N,1)", "Uart(115200,8,N,1)"},
      {"File(\\EFI\\x.efi)", "\\EFI\\x.efi"},
      {"Path(1,1,0002)", "Pci(0x2,0x0)"},
      {"VenMsg(e0c14753-f9be-11d2-9a0c-0090273fc14d)", "VenPcAnsi()"},
      {"VenHw(E0C14753-F9BE-11D2-9A0C-0090273FC14D,)", "VenHw(E0C14753-F9BE-11D2-9A0C-0090273FC14D)"},
      {"AcpiAdr(0x80010100,0x80010200)", "AcpiAdr(0x80010100,0x80010200)"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    ParsedDevicePath parsed = TryParseDevicePath(c.text);
    ASSERT_TRUE(parsed.ok()) << parsed.error;
    EXPECT_EQ(DevicePathToText(parsed.bytes), c.canonical);
    // Compares the bytes as well, since two different encodings could still print as the same
    // text.
    EXPECT_EQ(parsed.bytes, ParseDevicePath(c.canonical));
  }
}

// A round trip can't notice a mistake that the parser and the printer share, such as two fields
// swapped in both. Comparing with literal bytes can.
TEST(DevicePathText, NodesEncodeToTheirUefiLayouts) {
  struct Case {
    const char* text;
    Bytes bytes;
  };
  // The third and fourth bytes of each node are its Length. For Uart that is 0x13 = 19: 4 for the
  // header, 4 reserved, 8 for the baud rate and 3 single bytes. Numbers are little-endian, so
  // 115200 = 0x1C200 starts 00 C2 01. The last entry is written without WithEnd to show both end
  // nodes in full, 7F 01 between the instances and 7F FF at the end.
  const Case kCases[] = {
      {"", kEnd},
      {"PciRoot(0x0)/Pci(0x2,0x0)/AcpiAdr(0x80010100)",
       WithEnd({0x02, 0x01, 0x0C, 0x00, 0xD0, 0x41, 0x03, 0x0A, 0x00, 0x00, 0x00, 0x00,  // HID PNP0A03, UID 0
                0x01, 0x01, 0x06, 0x00, 0x00, 0x02,                                      // function first
                0x02, 0x03, 0x08, 0x00, 0x00, 0x01, 0x01, 0x80})},
      {"Serial(0x1)", WithEnd({0x02, 0x01, 0x0C, 0x00, 0xD0, 0x41, 0x01, 0x05, 0x01, 0x00, 0x00, 0x00})},
      {"USB(0x3,0x1)", WithEnd({0x03, 0x05, 0x06, 0x00, 0x03, 0x01})},
      {"Uart(115200,8,N,1)", WithEnd({0x03, 0x0E, 0x13, 0x00, 0x00, 0x00, 0x00, 0x00,  // reserved
                                      0x00, 0xC2, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00,  // 115200
                                      0x08, 0x01, 0x01})},
      {"UsbClass(0x46D,0xC52B,0x3,0x1,0x2)",
       WithEnd({0x03, 0x0F, 0x0B, 0x00, 0x6D, 0x04, 0x2B, 0xC5, 0x03, 0x01, 0x02})},
      // The interface number leads the record although the text names it third; no terminator.
      {"UsbWwid(0x46D,0xC52B,0x2,\"A1\")",
       WithEnd({0x03, 0x10, 0x0E, 0x00, 0x02, 0x00, 0x6D, 0x04, 0x2B, 0xC5, 0x41, 0x00, 0x31, 0x00})},
      {"VenPcAnsi()", WithEnd({0x03, 0x0A, 0x14, 0x00, 0x53, 0x47, 0xC1, 0xE0, 0xBE, 0xF9,
                               0xD2, 0x11, 0x9A, 0x0C, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0x4D})},
      // Strings stand in HID, UID, CID order in the node but HID, CID, UID order in the text.
      {"AcpiEx(0x1,0x2,0x3,H,C,U)", WithEnd({0x02, 0x02, 0x16, 0x00, 0x01, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00,
                                             0x00, 0x02, 0x00, 0x00, 0x00, 'H',  0x00, 'U',  0x00, 'C',  0x00})},
      {"HD(2,MBR,0xDEADBEEF,0x800,0x1000)",
       WithEnd({0x04, 0x01, 0x2A, 0x00, 0x02, 0x00, 0x00, 0x00,                                         // partition 2
                0x00, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,                                         // start
                0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,                                         // size
                0xEF, 0xBE, 0xAD, 0xDE, 0,    0,    0,    0,    0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x01})},  // MBR, PC-AT
      {"\\a", WithEnd({0x04, 0x04, 0x0A, 0x00, '\\', 0x00, 'a', 0x00, 0x00, 0x00})},
      {"\\é", WithEnd({0x04, 0x04, 0x0A, 0x00, '\\', 0x00, 0xE9, 0x00, 0x00, 0x00})},
      {"Ctrl(0x1),Ctrl(0x2)", {0x01, 0x05, 0x08, 0x00, 0x01, 0x00, 0x00, 0x00, 0x7F, 0x01, 0x04, 0x00,
                               0x01, 0x05, 0x08, 0x00, 0x02, 0x00, 0x00, 0x00, 0x7F, 0xFF, 0x04, 0x00}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseDevicePath(c.text), c.bytes);
  }
}

// Bytes that no named form reproduces exactly print in the generic form, which parses back
// to the very same bytes.
TEST(DevicePathText, NodesWithoutAnExactNamedFormPrintGenerically) {
  // A valid node, the one for Uart(115200,8,N,1). The two variants differ from it in one byte
  // each, so that byte alone must cause the generic form.
  const Bytes kUart = {0x03, 0x0E, 0x13, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC2,
                       0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x08, 0x01, 0x01};
  Bytes uart_reserved_set = kUart, uart_parity_9 = kUart;
  // Offset 4 is the first of the reserved bytes right after the header. The named form has no
  // place for them, so printing it would lose this value.
  uart_reserved_set[4] = 0x01;
  // Offset 17 is the parity: header 0 to 3, reserved 4 to 7, baud rate 8 to 15, data bits 16,
  // parity 17, stop bits 18.
  uart_parity_9[17] = 0x09;
  struct Case {
    const char* why;
    Bytes node;
    const char* text;
  };
  // The generic text is Path(type,subtype,data) in decimal, decimal and hex. The header isn't part
  // of the data: a Pci node of 7 bytes prints just its last three, 0002AA. A node without data
  // drops the third argument, so type 3 with subtype 0x63 becomes Path(3,99).
  const Case kCases[] = {
      {"Pci with a stray byte", {0x01, 0x01, 0x07, 0x00, 0x00, 0x02, 0xAA}, "Path(1,1,0002AA)"},
      {"Pci cut short", {0x01, 0x01, 0x05, 0x00, 0x00}, "Path(1,1,00)"},
      {"Uart with reserved bits set", uart_reserved_set, "Path(3,14,0100000000C2010000000000080101)"},
      {"Uart parity 9", uart_parity_9, "Path(3,14,0000000000C2010000000000080901)"},
      {"file path without its NUL", {0x04, 0x04, 0x06, 0x00, 'a', 0x00}, "Path(4,4,6100)"},
      {"file path whose '/' would split it", {0x04, 0x04, 0x0A, 0x00, 'a', 0, '/', 0, 0, 0}, "Path(4,4,61002F000000)"},
      {"AcpiEx with one of its three strings",
       {0x02, 0x02, 0x12, 0x00, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 'H', 0},
       "Path(2,2,0100000002000000030000004800)"},
      {"serial number holding a quote",
       {0x03, 0x10, 0x0C, 0x00, 0, 0, 0, 0, 0, 0, '"', 0},
       "Path(3,16,0000000000002200)"},
      {"unknown subtype", {0x03, 0x63, 0x04, 0x00}, "Path(3,99)"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.why);
    Bytes path = WithEnd(c.node);
    EXPECT_EQ(DevicePathToText(path), c.text);
    // The printed text must lead back to identical bytes, so nothing is lost even for nodes the
    // printer can't name.
    EXPECT_EQ(ParseDevicePath(DevicePathToText(path)), path);
  }
}

TEST(DevicePathText, MalformedBinaryPrintsAMarkerAndStops) {
  // This valid first node is 12 bytes long, which is why the faults below are reported at byte 12.
  const Bytes kPciRoot = {0x02, 0x01, 0x0C, 0x00, 0xD0, 0x41, 0x03, 0x0A, 0x00, 0x00, 0x00, 0x00};
  // Appends the bytes exactly as given and adds no end node, so a case can leave it out or damage
  // it.
  auto after_root = [&](Bytes rest) {
    Bytes path = kPciRoot;
    path.insert(path.end(), rest.begin(), rest.end());
    return path;
  };
  struct Case {
    Bytes path;
    const char* text;
  };
  // A Length below 4 can't even cover the header, and a Length of 0 would keep a reader on the
  // same node forever, so printing has to stop there. In the last case the instance end at byte 12
  // is intact: it prints as a comma, and the fault moves on to byte 16, where the next node should
  // start.
  const Case kCases[] = {
      {after_root({0x01, 0x01, 0x02, 0x00, 0x00, 0x02, 0x7F, 0xFF, 0x04, 0x00}),
       "PciRoot(0x0)/<malformed at byte 12: node Length 2>"},
      {after_root({0x01, 0x01, 0x00, 0x00}), "PciRoot(0x0)/<malformed at byte 12: node Length 0>"},
      {after_root({0x01, 0x01, 0x40, 0x00, 0x00, 0x02, 0x7F, 0xFF, 0x04, 0x00}),
       "PciRoot(0x0)/<malformed at byte 12: node Length 64 runs past the path's end>"},
      {kPciRoot, "PciRoot(0x0)/<malformed at byte 12: no end node>"},
      {after_root({0x7F, 0xFF}), "PciRoot(0x0)/<malformed at byte 12: 2 bytes left, too few for a node>"},
      {after_root({0x7F, 0xFF, 0x05, 0x00, 0x00}), "PciRoot(0x0)/<malformed at byte 12: end node Length 5>"},
      {after_root({0x7F, 0x01, 0x06, 0x00, 0x00, 0x00, 0x7F, 0xFF, 0x04, 0x00}),
       "PciRoot(0x0)/<malformed at byte 12: end node Length 6>"},
      {after_root({0x7F, 0x01, 0x04, 0x00}), "PciRoot(0x0),<malformed at byte 16: no end node>"},
  };
  for (const Case& c : kCases) {
    // Each path sits in a buffer of exactly its size, so a read past it is caught.
    EXPECT_EQ(Print(c.path, c.path.size()), c.text);
    // The marker and DevicePathProblem must describe the same fault in the same words, so the
    // expected text has to contain the problem between the marker's brackets.
    EXPECT_NE(std::string(c.text).find("<malformed " + DevicePathProblem(c.path) + ">"), std::string::npos);
  }
  // A null path gets a text of its own even though the limit claims 64 bytes; nothing may be read
  // through the pointer.
  EXPECT_EQ(DevicePathToText(nullptr, 64), "<no device path>");
}

TEST(DevicePathText, OnlyAPathThatFillsItsBytesExactlyHasNoProblem) {
  Bytes two = ParseDevicePath("PciRoot(0x0)/Pci(0x2,0x0),PciRoot(0x0)");
  EXPECT_EQ(DevicePathProblem(two), "");
  // Splitting into instances gives one text for each, without the commas that join them in the
  // full text.
  EXPECT_EQ(DevicePathInstanceTexts(two), (std::vector<std::string>{"PciRoot(0x0)/Pci(0x2,0x0)", "PciRoot(0x0)"}));
  // A lone end node is a valid path with no instances. The result is an empty list, not a list
  // holding one empty text.
  EXPECT_EQ(DevicePathInstanceTexts(kEnd), std::vector<std::string>{});

  // The path itself is intact up to its end node, but a vector that goes on after it doesn't fill
  // its bytes exactly, and that counts as a problem too.
  Bytes trailing = two;
  trailing.insert(trailing.end(), {0x00, 0x00});
  EXPECT_EQ(DevicePathProblem(trailing), "2 bytes after the end node");
  // Three bytes of an end node are not enough to read its Length, so it is reported as too short
  // and not as an end node.
  EXPECT_EQ(DevicePathProblem(Bytes(kEnd.begin(), kEnd.begin() + 3)), "at byte 0: 3 bytes left, too few for a node");
}

TEST(DevicePathText, PrintingStopsAtTheByteLimit) {
  // The path takes 12 + 6 + 4 = 22 bytes, with nodes at offsets 0, 12 and 18. The limits below are
  // chosen against these offsets.
  Bytes path = ParseDevicePath("PciRoot(0x0)/Pci(0x2,0x0)");
  EXPECT_EQ(Print(path, path.size()), "PciRoot(0x0)/Pci(0x2,0x0)");
  EXPECT_EQ(Print(path, path.size() - 1),
            "PciRoot(0x0)/Pci(0x2,0x0)/<malformed at byte 18: 3 bytes left, too few "
            "for a node>");
  // With 17 bytes the header of the Pci node at 12 can be read, but its 6 bytes would end at 18.
  // The node must not be printed from bytes beyond the limit.
  EXPECT_EQ(Print(path, 17), "PciRoot(0x0)/<malformed at byte 12: node Length 6 runs past the path's end>");
  // With a limit of 0 there isn't even a first node, so the missing end is reported at byte 0.
  EXPECT_EQ(Print(path, 0), "<malformed at byte 0: no end node>");
}

TEST(DevicePathText, MalformedTextIsRefusedWithTheReason) {
  struct Case {
    const char* text;
    const char* reason;
  };
  // Each reason is a part of the message. A value that is a number but too large for its field is
  // told apart from one that is no number at all: 0x100 doesn't fit the one-byte Device, while a
  // value above 64 bits can't be read in the first place. Blanks are not skipped, so " 0" is
  // refused as well.
  const Case kCases[] = {
      {"Pci(0x2)", "expected Pci(Device,Function)"},
      {"Pci(0x2,0x0,0x1)", "expected Pci(Device,Function)"},
      {"VenPcAnsi(0x1)", "expected VenPcAnsi()"},
      {"Pci(0x100,0x0)", "Device \"0x100\" does not fit the field"},
      {"Ctrl(0x100000000)", "does not fit the field"},
      {"MemoryMapped(0xB,0x10000000000000000,0x0)", "StartingAddress \"0x10000000000000000\" is not a number"},
      {"Pci(-1,0)", "is not a number"},
      {"Pci(0x,0)", "is not a number"},
      {"Pci(2, 0)", "Function \" 0\" is not a number"},
      {"Pci(2,0)x", "text after the closing ')'"},
      {"Pci(2,0", "'(' without its ')'"},
      {"Pci2,0)", "')' without its '('"},
      {"Foo(1)", "unknown node type \"Foo\""},
      {"PciRoot(0x0)//Pci(0x2,0x0)", "empty node"},
      {"PciRoot(0x0)/", "empty node"},
      {"Uart(115200,8,X,1)", "Parity \"X\" is not one of D N E O M S"},
      {"Uart(115200,8,N,3)", "StopBits \"3\" is not one of D 1 1.5 2"},
      {"Acpi(PNP0A0G,0x0)", "HID \"PNP0A0G\" is not a number"},
      {"VenHw(E0C14753-F9BE-11D2-9A0C-0090273FC14)", "is not a GUID"},
      {"VenHw(E0C14753-F9BE-11D2-9A0C-0090273FC14D,ABC)", "not an even number of hex digits"},
      {"UsbWwid(0x1,0x2,0x3,\"abc)", "unterminated quote"},
      {"UsbWwid(0x1,0x2,0x3,abc)", "not a quoted UCS-2 text"},
      {"HD(1,FAT,0x1,0x0,0x0)", "neither MBR nor GPT"},
      {"HD(1,GPT,0x1,0x0,0x0)", "is not a GUID"},
      {"Path(127,1)", "end nodes are not written as Path()"},
      {"Path(256,1)", "below 256"},
      {"File()", "expected File(PathName)"},
      {"\\EFI\\\x01.efi", "holds characters the text form cannot carry"},
      {"\\EFI\\\xC3.efi", "holds characters the text form cannot carry"},  // a UTF-8 sequence cut short
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    ParsedDevicePath parsed = TryParseDevicePath(c.text);
    EXPECT_FALSE(parsed.ok());
    // A failed parse hands back no bytes, not even those of the nodes before the mistake, so a
    // caller can't take half a path for a whole one.
    EXPECT_TRUE(parsed.bytes.empty());
    EXPECT_NE(parsed.error.find(c.reason), std::string::npos) << parsed.error;
    // The throwing variant must refuse the same texts.
    EXPECT_THROW(ParseDevicePath(c.text), std::invalid_argument);
  }
}

TEST(DevicePathText, ALongNodeMustFitItsLength) {
  // The node has 20 bytes before its data, 4 of header and 16 of GUID. With 65535 - 20 + 1 = 65516
  // data bytes it comes to 65536, one more than a 16-bit Length can hold. Each byte takes two hex
  // digits, hence the factor 2.
  std::string data(2 * (UINT16_MAX - 20 + 1), 'A');
  ParsedDevicePath parsed = TryParseDevicePath("VenHw(E0C14753-F9BE-11D2-9A0C-0090273FC14D," + data + ")");
  EXPECT_NE(parsed.error.find("longer than a node's 16-bit Length"), std::string::npos) << parsed.error;

  // Two digits fewer is one byte less, which brings the node to exactly 65535, the largest Length
  // there is.
  data.resize(data.size() - 2);
  Bytes path = ParseDevicePath("VenHw(E0C14753-F9BE-11D2-9A0C-0090273FC14D," + data + ")");
  // Puts the little-endian Length back together from the header. The shift binds tighter than the
  // OR, so this is 0xFF | 0xFF00 = 65535; a Length that had wrapped would show up here.
  EXPECT_EQ(path[2] | path[3] << 8, UINT16_MAX);
}

}  // namespace
}  // namespace sim
