// The trace hub writer: where channels are, the choice between the hub and discarding made once,
// every packet's own check that the hub answers, and the messages as the hub receives them.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "diag/crc32.h"
#include "diag/scatter_write.h"
#include "diag/trace_hub.h"
#include "diag/trace_hub_debug.h"
#include "diag/trace_message.h"
#include "diag/trace_writer.h"
#include "tests/diag/diagnostics_fixture.h"

namespace {

using diag_test::DiagnosticsTest;

// The packets as a trace tool lists them: "D32TS 0x01FF0022", "D64 0x...", "FLAG".
std::vector<std::string> PacketTexts(const std::vector<sim::StpPacket>& packets) {
  // A packet's value is printed with two hex digits per byte it carries, so widths show in the
  // text: a 2-byte 13 becomes "D16 0x000D", and a store of the wrong width fails the comparison
  // even if its value is right.
  std::vector<std::string> texts;
  for (const sim::StpPacket& packet : packets) {
    char text[48];
    switch (packet.kind) {
      // The continue belongs to the for loop, not the switch: a flag is already listed here and
      // must skip the push_back below, which would read a text buffer nothing has filled.
      case sim::StpPacketKind::Flag: texts.push_back("FLAG"); continue;
      case sim::StpPacketKind::DataTimestamped:
        std::snprintf(text, sizeof text, "D32TS 0x%08llX", static_cast<unsigned long long>(packet.value));
        break;
      default:
        std::snprintf(text, sizeof text, "D%u 0x%0*llX", 8 * packet.width_bytes, 2 * packet.width_bytes,
                      static_cast<unsigned long long>(packet.value));
    }
    texts.push_back(text);
  }
  return texts;
}

size_t Stores(const sim::EffectsLog& effects) { return effects.Count(sim::EffectKind::MmioWritten); }

class TraceHubWriterTest : public DiagnosticsTest {
 protected:
  // The length passed is the text's own, without the terminator, and the severity is fixed at 2.
  void Send(const char* text) { pcm::TraceHubDebugWrite(2, text, static_cast<UINT32>(std::string(text).size())); }
};

struct AddressCase {
  UINT16 master;
  UINT16 channel;
  EFI_STATUS status;
  UINT32 address;
};

TEST_F(TraceHubWriterTest, ChannelsLieInTheHubsWindowAboveItsBase) {
  Load({.trace_hub = true});
  // The rows follow 0xFE200000 + (master - 16) * 0x2000 + channel * 0x40. For master 0x48 and
  // channel 0x0E that is 0x38 * 0x2000 = 0x70000 plus 0x380, giving 0xFE270380. Master 0xF10 would
  // add 0x1E00000 and reach exactly 4 GiB, which a UINT32 address cannot hold.
  const AddressCase cases[] = {
      {16, 0, EFI_SUCCESS, 0xFE200000},       {0x48, 0x0E, EFI_SUCCESS, 0xFE270380},
      {0xFF, 0xFF, EFI_SUCCESS, 0xFE3E1FC0},   // the presence test's channel
      {0xF0F, 0x7F, EFI_SUCCESS, 0xFFFFFFC0},  // the last channel below 4 GiB
      {0xF10, 0, EFI_INVALID_PARAMETER, 0},    // would wrap past 4 GiB into memory
      {15, 0, EFI_INVALID_PARAMETER, 0},       // below the hub's base
  };
  for (const AddressCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "master " << c.master << " channel " << c.channel);
    // Reset for each case, so the refused pairs also show that no partly computed address comes
    // back with the error.
    UINT32 address = 0;
    EXPECT_STATUS(c.status, pcm::TraceHubChannelAddress(c.master, c.channel, &address));
    EXPECT_EQ(address, c.address);
  }
  // The same pair that succeeded above now fails, so the lookup depends on the hub answering as
  // well as on the numbers being in range.
  firmware_.Trace().SetPresent(false);
  UINT32 address = 0;
  EXPECT_STATUS(EFI_DEVICE_ERROR, pcm::TraceHubChannelAddress(0x48, 0x0E, &address));
}

TEST_F(TraceHubWriterTest, AHubAbsentAtTheFirstMessageIsNeverWrittenTo) {
  Load({.trace_hub = false});
  Send("first");
  KeepTraceHandle();
  // The hub appears only after the first message has settled on discarding. The two later messages
  // must still go nowhere, which shows the choice is not made again.
  firmware_.Trace().SetPresent(true);
  Send("second");
  Send("third");
  EXPECT_EQ(Stores(firmware_.Effects()), 0u);
  EXPECT_TRUE(firmware_.Trace().Packets().empty());
  // Only the presence test looked: the discarding writers do not even ask.
  EXPECT_EQ(firmware_.Effects().Count(sim::EffectKind::MmioRead), 1u);
}

TEST_F(TraceHubWriterTest, EveryPacketChecksThatTheHubStillAnswers) {
  Load({.trace_hub = true});
  Send("before");
  KeepTraceHandle();
  firmware_.Trace().SetPresent(false);
  // Taken after "before" has gone out, so the comparison below covers only what "while off" adds.
  size_t stores = Stores(firmware_.Effects());
  Send("while off");
  EXPECT_EQ(Stores(firmware_.Effects()), stores) << "no packet is stored while the hub is gone";
  firmware_.Trace().SetPresent(true);
  Send("after");

  std::vector<sim::SysTMessage> messages = Messages();
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].Text(), "before");
  EXPECT_EQ(messages[1].Text(), "after");
}

TEST_F(TraceHubWriterTest, WithoutMemoryForTheHandleEveryMessageIsDroppedAndNoneRetries) {
  Load({.trace_hub = true});
  // The very first allocation fails, so the first message gets no handle. Allocation works again
  // before the second message, and the count of zero pool allocations below shows that the second
  // one did not try for a handle again.
  firmware_.FailAllocationsAfter(0);
  Send("dropped");
  firmware_.StopFailingAllocations();
  Send("dropped as well");
  EXPECT_EQ(Stores(firmware_.Effects()), 0u);
  EXPECT_EQ(firmware_.Effects().Count(sim::EffectKind::PoolAllocated), 0u);

  // With nothing to build a handle from, the caller still gets a usable pointer, the shared sink
  // handle, rather than null.
  EXPECT_EQ(pcm::TraceHandleInit(nullptr, nullptr, nullptr), &pcm::TraceSinkHandle);
}

TEST_F(TraceHubWriterTest, ATextLongerThanALengthCanSayIsCutAtTheLongestLength) {
  Load({.trace_hub = true});
  // 0x10005 is six more than a 16-bit length can hold. Plain truncation to 16 bits would announce
  // 5 bytes, so the expected 0xFFFF tells a clamp from a wrapped length.
  std::string text(0x10005, 'x');
  pcm::TraceHubDebugWrite(2, text.data(), static_cast<UINT32>(text.size()));
  KeepTraceHandle();
  std::vector<sim::SysTMessage> messages = Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].length, std::optional<uint16_t>(0xFFFF));
  EXPECT_EQ(messages[0].payload.size(), 0xFFFFu);
  EXPECT_TRUE(messages[0].problems.empty());
}

// Messages on a handle of the test's own, on the driver's channel, with the tag each case sets.
class TraceMessageTest : public DiagnosticsTest {
 protected:
  void SetUp() override { Load({.trace_hub = true}); }

  // Each call initialises the same state_ and memory_ again, so a handle from an earlier call must
  // not be used after a later one. The tag and origin are set last, over whatever the
  // initialisation left there.
  pcm::TraceHandle* Handle(UINT32 tag) {
    pcm::TraceWriterInit(&state_, pcm::TracePlatformInit, nullptr);
    const pcm::TraceParameters parameters = {0x48, 0x0E};
    pcm::TraceHandle* handle = pcm::TraceHandleInit(&state_, &memory_, &parameters);
    handle->tag = tag;
    handle->origin = pcm::TraceOriginGuid;
    return handle;
  }

  pcm::TraceWriterState state_{};
  pcm::TraceHandle memory_{};
};

// The driver's origin GUID as two D64 packets.
const std::vector<std::string> kOrigin = {"D64 0x44F096578F7E1A3A", "D64 0x43D5224BF74EE6B9"};

// Lets a case spell out its header and tail while sharing the origin packets; the parts are joined
// in the order given, which is the order expected on the hub.
std::vector<std::string> Joined(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const std::vector<std::string>& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// A length of 0 selects inline text, sent as three D64 packets, zero-filled, with no length
// packet; any other length sends a D16 length and then that many bytes. A null location leaves the
// location packets out.
struct MessageCase {
  const char* name;
  UINT32 tag;
  const pcm::TraceLocation* location;
  UINT32 severity;
  UINT16 length;
  const char* text;
  std::vector<std::string> packets;
  std::string decoded_text;
};

// The expected header is the tag combined with the subtype in the top byte, the severity at bit 4,
// type 2 in the low bits and a bit per optional field: 0x80 counter, 0x100 location, 0x200 length.
// Tag 0x00FF0000 with subtype 1, severity 2 and a length gives 0x01FF0222. Text goes low byte
// first in the widest packets that fit, so 13 bytes split into 8 + 4 + 1.
TEST_F(TraceMessageTest, FieldsGoOutInTheirOrderAndWidths) {
  // The first member picks the address width and is itself sent as a D8 ahead of the address: 0x00
  // before a D32, 0x01 before a D64.
  const pcm::TraceLocation location32 = {0, {}, 0x12345678};
  const pcm::TraceLocation location64 = {pcm::kLocation64, {}, 0x1122334455667788};
  const MessageCase cases[] = {
      {"inline text", 0x00FF0000, nullptr, 2, 0, "abc",
       Joined({{"D32TS 0x01FF0022"},
               kOrigin,
               {"D64 0x0000000000636261", "D64 0x0000000000000000", "D64 0x0000000000000000", "FLAG"}}),
       "abc"},
      {"inline text cut to 24 bytes, no terminator", 0x00FF0000, nullptr, 2, 0, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123",
       Joined({{"D32TS 0x01FF0022"},
               kOrigin,
               {"D64 0x4847464544434241", "D64 0x504F4E4D4C4B4A49", "D64 0x5857565554535251", "FLAG"}}),
       "ABCDEFGHIJKLMNOPQRSTUVWX"},
      {"text by length in the widest packets", 0x00FF0000, nullptr, 2, 13, "Hello, world!",
       Joined({{"D32TS 0x01FF0222"},
               kOrigin,
               {"D16 0x000D", "D64 0x77202C6F6C6C6548", "D32 0x646C726F", "D8 0x21", "FLAG"}}),
       "Hello, world!"},
      {"text of whole D64s, no tail", 0x00FF0000, nullptr, 2, 16, "0123456789ABCDEF",
       Joined(
           {{"D32TS 0x01FF0222"}, kOrigin, {"D16 0x0010", "D64 0x3736353433323130", "D64 0x4645444342413938", "FLAG"}}),
       "0123456789ABCDEF"},
      {"severity keeps its low 3 bits", 0x00FF0000, nullptr, 0xF, 2, "ok",
       Joined({{"D32TS 0x01FF0272"}, kOrigin, {"D16 0x0002", "D16 0x6B6F", "FLAG"}}), "ok"},
      {"a counter after the origin", 0x00FF0080, nullptr, 2, 1, "c",
       Joined({{"D32TS 0x01FF02A2"}, kOrigin, {"D32 0x00000000", "D16 0x0001", "D8 0x63", "FLAG"}}), "c"},
      {"a 32-bit location", 0x00FF0000, &location32, 2, 1, "l",
       Joined({{"D32TS 0x01FF0322"}, kOrigin, {"D8 0x00", "D32 0x12345678", "D16 0x0001", "D8 0x6C", "FLAG"}}), "l"},
      {"a 64-bit location", 0x00FF0000, &location64, 2, 1, "l",
       Joined({{"D32TS 0x01FF0322"}, kOrigin, {"D8 0x01", "D64 0x1122334455667788", "D16 0x0001", "D8 0x6C", "FLAG"}}),
       "l"},
      {"no origin GUID unless the tag names it",
       0x00000000,
       nullptr,
       2,
       1,
       "g",
       {"D32TS 0x01000222", "D16 0x0001", "D8 0x67", "FLAG"},
       "g"},
  };
  for (const MessageCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The hub keeps the packets of all cases so far, so each case compares and decodes only those
    // stored after this point.
    size_t before = firmware_.Trace().Packets().size();
    pcm::TraceSendString(Handle(c.tag), c.location, 1, c.severity, c.length, c.text);
    std::vector<sim::StpPacket> packets(firmware_.Trace().Packets().begin() + static_cast<std::ptrdiff_t>(before),
                                        firmware_.Trace().Packets().end());
    EXPECT_EQ(PacketTexts(packets), c.packets);
    std::vector<sim::SysTMessage> decoded = sim::DecodeSysT(packets);
    ASSERT_EQ(decoded.size(), 1u);
    EXPECT_EQ(decoded[0].Text(), c.decoded_text);
    EXPECT_TRUE(decoded[0].problems.empty());
  }
}

TEST_F(TraceMessageTest, TheCounterCountsTheMessagesThatCarryIt) {
  pcm::TraceHandle* handle = Handle(0x00FF0080);
  // One handle serves all three sends, because calling Handle again would initialise it afresh.
  // The counter starts at 0, so the messages carry 0, 1 and 2.
  for (int i = 0; i < 3; ++i) pcm::TraceSendString(handle, nullptr, 1, 2, 1, "n");
  std::vector<sim::SysTMessage> messages = Messages();
  ASSERT_EQ(messages.size(), 3u);
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(messages[i].counter, std::optional<uint32_t>(i));
}

TEST_F(TraceMessageTest, AChecksumOfEveryByteBeforeItFollowsThePayload) {
  pcm::TraceSendString(Handle(0x00FF0400), nullptr, 1, 2, 13, "Hello, world!");
  std::vector<std::string> packets = PacketTexts(firmware_.Trace().Packets());
  ASSERT_GE(packets.size(), 2u);
  EXPECT_EQ(packets.front(), "D32TS 0x01FF0622");
  // Counted from the end: FLAG is last, the checksum is just before it, and the third from last is
  // the final payload byte, "!".
  EXPECT_EQ(packets[packets.size() - 3], "D8 0x21") << "the checksum comes after the payload";
  EXPECT_EQ(packets.back(), "FLAG");

  std::vector<sim::SysTMessage> messages = Messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].checksum, sim::SysTMessage::Checksum::Good);  // checked with zlib
  EXPECT_EQ(messages[0].Text(), "Hello, world!");
}

TEST_F(TraceMessageTest, TheWriterSkipsScatterEntriesOfSizesItDoesNotKnow) {
  pcm::TraceHandle* handle = Handle(0x00FF0000);
  pcm::MessageDescriptor descriptor{};
  descriptor.header = 0x01FF0222;
  descriptor.payload_length = 7;
  // Size 3 matches no packet width, so that entry is passed over without ending the walk, and the
  // 2-byte entry after it still sends payload_length from offset 0x28. The header and FLAG are not
  // in the program: the writer adds them around it.
  const pcm::ScatterEntry program[] = {{3, 0x04, 1}, {2, 0x28, 1}, {pcm::kScatterEnd, 0, 0}};
  pcm::TraceScatterWrite(handle, program, &descriptor);
  EXPECT_EQ(PacketTexts(firmware_.Trace().Packets()),
            (std::vector<std::string>{"D32TS 0x01FF0222", "D16 0x0007", "FLAG"}));
}

TEST_F(TraceMessageTest, NothingIsSentOnTheSinkHandle) {
  // The hub is present and answering here, so it is the handle alone that stops the stores.
  pcm::TraceSendString(&pcm::TraceSinkHandle, nullptr, 1, 2, 3, "abc");
  EXPECT_EQ(Stores(firmware_.Effects()), 0u);
}

TEST(Crc32, IsTheCrcOfIeee8023) {
  // The customary check string for CRC-32, whose published result is 0xCBF43926. The update
  // functions return the running value, so the caller does the final inversion.
  const std::string check = "123456789";
  UINT32 crc = pcm::kCrc32Initial;
  for (char c : check) crc = pcm::Crc32Update8(crc, static_cast<UINT8>(c));
  EXPECT_EQ(~crc, 0xCBF43926u);

  const UINT64 value = 0x0123456789ABCDEF;
  UINT32 bytewise = pcm::kCrc32Initial;
  // Feeds the value low byte first, the order Crc32Update64 has to match. The zlib comparison
  // below reads the value from memory, so it agrees only on a little-endian host.
  for (int i = 0; i < 8; ++i) bytewise = pcm::Crc32Update8(bytewise, static_cast<UINT8>(value >> (8 * i)));
  EXPECT_EQ(pcm::Crc32Update64(pcm::kCrc32Initial, value), bytewise);
  EXPECT_EQ(~bytewise, crc32(0, reinterpret_cast<const Bytef*>(&value), sizeof value));
}

}  // namespace
