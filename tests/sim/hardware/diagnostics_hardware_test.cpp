// The simulator's diagnostics equipment: the trace hub and its SyS-T decoding, the post code
// port and CMOS recorders, text outputs with modes of their own and the firmware's console.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "sim/core/set_up_error.h"
#include "sim/devices/system_console.h"
#include "sim/hardware/syst_decoder.h"
#include "tests/support/simulated_firmware_test.h"

namespace {

using Geometry = sim::TextOutput::Geometry;

// Googletest builds a new fixture for each test, so packets, port writes and effects recorded in
// one test never show up in the counts of another.
class DiagnosticsHardwareTest : public test_support::SimulatedFirmwareTest {
 protected:
  sim::HardwareBus& Bus() { return firmware_.Hardware(); }
};

// The order matters: the write made while the hub is off must leave no packet, and that is checked
// before SetPresent, because the later count of five would not tell which write was dropped.
TEST_F(DiagnosticsHardwareTest, TheTraceHubTakesPacketsOnlyWhileItIsOn) {
  EXPECT_EQ(Bus().MmioRead(sim::TraceHub::kBase, 4), 0xFFFFFFFFu) << "off, it answers as nothing does";
  Bus().MmioWrite(sim::TraceHub::kBase, 4, 1);
  EXPECT_TRUE(firmware_.Trace().Packets().empty());

  firmware_.Trace().SetPresent(true);
  EXPECT_EQ(Bus().MmioRead(sim::TraceHub::kBase, 4), 0u);
  // Master 0x48, channel 0x0E: 0x38 masters and 0x0E channels above the base.
  const uint64_t channel = sim::TraceHub::kBase + 0x38 * 0x2000 + 0x0E * 0x40;
  // The offset within a channel's 0x40 bytes picks the packet kind: 0x10 time-stamped data, 0x18
  // marked data, 0x00 plain data, 0x30 a flag. 0x08 matches none of those used here and is kept as
  // Unknown. The channel address itself is the base + 0x70000 + 0x380.
  Bus().MmioWrite(channel + 0x10, 4, 0x01FF0022);
  Bus().MmioWrite(channel + 0x18, 4, 0x2);
  Bus().MmioWrite(channel, 8, 0x1122334455667788);
  Bus().MmioWrite(channel + 0x30, 4, 0);
  Bus().MmioWrite(channel + 0x08, 4, 5);
  const std::vector<sim::StpPacket>& packets = firmware_.Trace().Packets();
  // Has to be an ASSERT: the lines below index up to packets[4], and the loop reads kinds, which
  // has five entries, by the packets' count.
  ASSERT_EQ(packets.size(), 5u);
  EXPECT_EQ(packets[0].master, 0x48u);
  EXPECT_EQ(packets[0].channel, 0x0Eu);
  const sim::StpPacketKind kinds[] = {sim::StpPacketKind::DataTimestamped, sim::StpPacketKind::DataMarked,
                                      sim::StpPacketKind::Data, sim::StpPacketKind::Flag, sim::StpPacketKind::Unknown};
  for (size_t i = 0; i < packets.size(); ++i) EXPECT_EQ(packets[i].kind, kinds[i]) << "packet " << i;
  EXPECT_EQ(packets[2].width_bytes, 8u);
  // An unknown packet still carries the register offset it was written to, so a stray write can be
  // traced.
  EXPECT_EQ(packets[4].channel_register, 0x08u);
}

// Packets on master 0x48 channel 0x0E.
sim::StpPacket Packet(sim::StpPacketKind kind, unsigned width, uint64_t value, unsigned channel = 0x0E) {
  return {0x48, channel, kind, 0, width, value};
}
// A time-stamped packet opens a message; its four bytes are the header that says which fields
// follow.
sim::StpPacket Header(uint32_t header, unsigned channel = 0x0E) {
  return Packet(sim::StpPacketKind::DataTimestamped, 4, header, channel);
}
sim::StpPacket Data(unsigned width, uint64_t value, unsigned channel = 0x0E) {
  return Packet(sim::StpPacketKind::Data, width, value, channel);
}
// A flag closes the message open on its channel; its value is not part of the text.
sim::StpPacket Flag(unsigned channel = 0x0E) { return Packet(sim::StpPacketKind::Flag, 4, 0, channel); }

// The CRC-32 a correct writer sends: of the header and every byte after it.
uint32_t Crc(uint32_t header, const std::string& bytes) {
  // The header goes in by its bytes in memory, which on a little-endian host is low byte first,
  // the same order in which the decoder takes packet values (0x6B6F reads "ok").
  std::string all(reinterpret_cast<const char*>(&header), 4);
  all += bytes;
  return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(all.data()), static_cast<uInt>(all.size())));
}

struct DecodeCase {
  const char* name;
  std::vector<sim::StpPacket> packets;
  std::string text;
  sim::SysTMessage::Checksum checksum;
  std::vector<std::string> problems;
};

TEST(SysTDecoder, ReadsEachFieldItsHeaderAnnouncesAndSaysWhatDoesNotFit) {
  // Header bits that announce optional fields. With length and checksum both set, the header is
  // 0x01000622 and the message runs length, payload, CRC.
  constexpr uint32_t kLength = 0x0200, kChecksum = 0x0400, kGuid = 0x00800000;
  const uint32_t with_checksum = 0x01000022 | kLength | kChecksum;
  // Packet widths need not match the fields. "abc" comes in one 8-byte packet whose five zero
  // bytes do not show in the text. The good checksum covers the length bytes 02 00 as well as
  // "ok", and the explicit size 4 keeps the string from ending at the zero. The GUID case supplies
  // 8 of 16 bytes.
  const DecodeCase cases[] = {
      {"inline text", {Header(0x01000022), Data(8, 0x636261), Flag()}, "abc", sim::SysTMessage::Checksum::None, {}},
      {"a good checksum",
       {Header(with_checksum), Data(2, 2), Data(2, 0x6B6F), Data(4, Crc(with_checksum, std::string("\x02\x00ok", 4))),
        Flag()},
       "ok",
       sim::SysTMessage::Checksum::Good,
       {}},
      {"a bad checksum",
       {Header(with_checksum), Data(2, 2), Data(2, 0x6B6F), Data(4, 0x12345678), Flag()},
       "ok",
       sim::SysTMessage::Checksum::Bad,
       {}},
      {"a length that disagrees with the payload",
       {Header(0x01000022 | kLength), Data(2, 5), Data(2, 0x6B6F), Flag()},
       "ok",
       sim::SysTMessage::Checksum::None,
       {"its length says 5 payload bytes, but 2 came"}},
      {"a message cut short in its GUID",
       {Header(0x01000022 | kGuid), Data(8, 0), Flag()},
       "",
       sim::SysTMessage::Checksum::None,
       {"the message ends inside its origin GUID"}},
      {"a message that no FLAG ends",
       {Header(0x01000022), Data(2, 0x6968)},
       "hi",
       sim::SysTMessage::Checksum::None,
       {"no FLAG ended the message"}},
      {"data before any header",
       {Data(2, 0x6968), Flag()},
       "hi",
       sim::SysTMessage::Checksum::None,
       {"data came before any time-stamped header"}},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<sim::SysTMessage> messages = sim::DecodeSysT(c.packets);
    // Even malformed input must give exactly one message. A failure here leaves the whole test, so
    // the cases after it do not run.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].Text(), c.text);
    EXPECT_EQ(messages[0].checksum, c.checksum);
    // Compared whole, so an extra problem fails too; a bad checksum is told by the checksum field
    // alone and adds no problem.
    EXPECT_EQ(messages[0].problems, c.problems);
  }
}

TEST(SysTDecoder, KeepsTheMessagesOfEachChannelApart) {
  // The two messages overlap: channel 2 gets its data and its flag first, yet channel 1, whose
  // header came first, is messages[0]. 0x3231 is "12" low byte first.
  std::vector<sim::SysTMessage> messages = sim::DecodeSysT(
      {Header(0x01000022, 1), Header(0x01000022, 2), Data(2, 0x3231, 2), Data(2, 0x3131, 1), Flag(2), Flag(1)});
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].channel, 1u);
  EXPECT_EQ(messages[0].Text(), "11");
  EXPECT_EQ(messages[1].Text(), "12");
  EXPECT_TRUE(messages[0].problems.empty() && messages[1].problems.empty());
}

TEST_F(DiagnosticsHardwareTest, PostCodesAndCmosWritesAreRecordedAsMade) {
  // A two-byte write stays one record with its width, rather than being split into a byte for each
  // port.
  Bus().PortWrite(0x80, 2, 0x0041);
  Bus().PortWrite(0x80, 1, 0xFB);
  ASSERT_EQ(firmware_.PostCodes().Writes().size(), 2u);
  EXPECT_EQ(firmware_.PostCodes().Writes()[0].width_bytes, 2u);
  EXPECT_EQ(firmware_.PostCodes().Writes()[0].value, 0x41u);
  EXPECT_EQ(Bus().PortRead(0x80, 1), 0xFBu) << "the port reads back the last code";

  // The index port must be written before the data port. Bit 7 is the NMI mask and not part of the
  // index, so 0xF3 selects byte 0x73.
  Bus().PortWrite(0x70, 1, 0x80 | 0x73);  // with NMI masked
  Bus().PortWrite(0x71, 1, 0x41);
  EXPECT_EQ(firmware_.CmosRam().Byte(0x73), 0x41);
  // The selected index outlasts the write, so the byte reads back without selecting it again.
  EXPECT_EQ(Bus().PortRead(0x71, 1), 0x41u);
  // Only the data write counts; selecting an index and reading leave no record.
  ASSERT_EQ(firmware_.CmosRam().Writes().size(), 1u);
  EXPECT_EQ(firmware_.CmosRam().Writes()[0].index, 0x73);
  EXPECT_FALSE(firmware_.CmosRam().Writes()[0].interrupts_masked) << "nothing masked interrupts here";
}

TEST_F(DiagnosticsHardwareTest, AConsoleHasTheTextModesOfItsPlatformAndNamesItselfInTheSystemTable) {
  {
    // The inner block ends the console's life before the checks after it. The empty second entry
    // leaves mode 1 as a gap: it counts towards MaxMode, but QueryMode and SetMode both refuse it.
    // The console starts in mode 2, 128x40.
    sim::SystemConsole console(firmware_, {{Geometry{80, 25}, std::nullopt, Geometry{128, 40}}, 2, {{1024, 768}}, 0});
    EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* out = firmware_.SystemTable()->ConOut;
    ASSERT_EQ(out, firmware_.InterfaceOn(console.Handle(), EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL_GUID));
    EXPECT_EQ(firmware_.SystemTable()->ConsoleOutHandle, console.Handle());
    EXPECT_TRUE(firmware_.HasProtocol(console.Handle(), EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID));
    EXPECT_EQ(out->Mode->MaxMode, 3);
    EXPECT_EQ(out->Mode->Mode, 2);

    UINTN columns = 0, rows = 0;
    EXPECT_STATUS(EFI_UNSUPPORTED, out->QueryMode(out, 1, &columns, &rows));
    EXPECT_STATUS(EFI_UNSUPPORTED, out->SetMode(out, 1));
    ASSERT_STATUS(EFI_SUCCESS, out->QueryMode(out, 2, &columns, &rows));
    EXPECT_EQ(columns, 128u);
    EXPECT_EQ(rows, 40u);
    // Drops whatever was recorded before, so that at(0) below is the effect of this SetMode.
    firmware_.Effects().Clear();
    ASSERT_STATUS(EFI_SUCCESS, out->SetMode(out, 0));
    EXPECT_EQ(firmware_.Effects().OfKind(sim::EffectKind::DisplayModeSet).at(0).text,
              firmware_.HandleName(console.Handle()) + " text mode 0 (80x25)");
  }
  EXPECT_EQ(firmware_.SystemTable()->ConOut, nullptr) << "a console that is gone is not named";
  // The constructor itself must throw, since the geometry given for mode 0 is 100x31.
  EXPECT_THROW(sim::TextOutput(firmware_, nullptr, {Geometry{100, 31}}), sim::SetUpError)
      << "mode 0 is 80x25 on every device";
}

}  // namespace
