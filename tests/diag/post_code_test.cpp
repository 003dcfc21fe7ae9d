// Post codes as the driver reports them: the post code port, CMOS through the index/data pair
// with interrupts masked, and a text message on the trace hub, decoded back by the simulator.
#include "diag/post_code.h"

#include <gtest/gtest.h>

#include "tests/diag/diagnostics_fixture.h"

namespace {

using diag_test::DiagnosticsTest;

class PostCodeTest : public DiagnosticsTest {};

// The origin the driver's messages name, as the trace tool would print it.
constexpr EFI_GUID kDriverOrigin = {0x8F7E1A3A, 0x9657, 0x44F0, {0xB9, 0xE6, 0x4E, 0xF7, 0x4B, 0x22, 0xD5, 0x43}};

TEST_F(PostCodeTest, Code41GoesToThePortsThenTheTraceHubInExactlyTheseAccesses) {
  Load({.trace_hub = true});
  EXPECT_EQ(pcm::PostCodeReport(0x41), 0x41u);
  KeepTraceHandle();

  // Master 0x48, channel 0x0E: the channel's registers at 0xFE270380.
  const char* const stores[] = {
      "mmio 0xFE270390 32-bit 0x01FF0222",          // the header as D32TS
      "mmio 0xFE270380 64-bit 0x44F096578F7E1A3A",  // the origin GUID's bytes 0-7
      "mmio 0xFE270380 64-bit 0x43D5224BF74EE6B9",  // and 8-15
      "mmio 0xFE270380 16-bit 0x001A",              // the length, 26
      "mmio 0xFE270380 64-bit 0x6275486563617254",  // "TraceHub"
      "mmio 0xFE270380 64-bit 0x4354534F50203A20",  // " : POSTC"
      "mmio 0xFE270380 64-bit 0x3E31343C3D45444F",  // "ODE=<41>"
      "mmio 0xFE270380 16-bit 0x0A0D",              // carriage return, line feed
      "mmio 0xFE2703B0 32-bit 0x00000000",          // FLAG
  };
  const std::string hub_answers = "mmio-rd mmio 0xFE200000 32-bit 0x00000000";
  std::vector<std::string> expected = {
      "out port 0x0080 16-bit 0x0041",
      "irq disabled",
      "out port 0x0070 8-bit 0x73",
      "out port 0x0071 8-bit 0x41",
      "irq enabled",
      hub_answers,  // the writer's presence test, once
  };
  for (const char* store : stores) {
    expected.push_back(hub_answers);  // every packet first checks the hub is still there
    expected.push_back(std::string("mmio-wr ") + store);
  }
  EXPECT_EQ(Effects({sim::EffectKind::PortWritten, sim::EffectKind::InterruptFlagChanged, sim::EffectKind::MmioRead,
                     sim::EffectKind::MmioWritten}),
            expected);

  std::vector<sim::SysTMessage> messages = Messages();
  ASSERT_EQ(messages.size(), 1u);
  const sim::SysTMessage& message = messages[0];
  EXPECT_EQ(message.master, 0x48u);
  EXPECT_EQ(message.channel, 0x0Eu);
  EXPECT_EQ(message.type, sim::kSysTTypeString);
  EXPECT_EQ(message.severity, 2u);
  EXPECT_EQ(message.subtype, 1u);
  EXPECT_EQ(message.origin, 0x7Fu);
  ASSERT_TRUE(message.guid.has_value());
  EXPECT_EQ(*message.guid, kDriverOrigin);
  EXPECT_EQ(message.length, std::optional<uint16_t>(26));
  EXPECT_EQ(message.Text(), "TraceHub : POSTCODE=<41>\r\n");
  EXPECT_EQ(message.Text().size(), 26u);
  EXPECT_EQ(message.checksum, sim::SysTMessage::Checksum::None);
  EXPECT_TRUE(message.problems.empty());
}

struct SinkCase {
  UINT32 code;
  uint64_t port;  // the low 16 bits
  uint8_t cmos;   // the low byte
  const char* text;
};

TEST_F(PostCodeTest, EachSinkTakesItsPartOfTheCode) {
  Load({.trace_hub = true});
  const SinkCase cases[] = {
      {0x41, 0x0041, 0x41, "TraceHub : POSTCODE=<41>\r\n"},
      {0x7, 0x0007, 0x07, "TraceHub : POSTCODE=<07>\r\n"},
      {0x1FB, 0x01FB, 0xFB, "TraceHub : POSTCODE=<1FB>\r\n"},
      {0x12345, 0x2345, 0x45, "TraceHub : POSTCODE=<12345>\r\n"},
  };
  for (const SinkCase& sink : cases) {
    SCOPED_TRACE(sink.text);
    size_t before = firmware_.Trace().Messages().size();
    EXPECT_EQ(pcm::PostCodeReport(sink.code), sink.code);
    EXPECT_EQ(firmware_.PostCodes().Writes().back().value, sink.port);
    EXPECT_EQ(firmware_.PostCodes().Writes().back().width_bytes, 2u);
    EXPECT_EQ(firmware_.CmosRam().Byte(0x73), sink.cmos);
    EXPECT_TRUE(firmware_.CmosRam().Writes().back().interrupts_masked);
    std::vector<sim::SysTMessage> messages = Messages();
    ASSERT_EQ(messages.size(), before + 1);
    EXPECT_EQ(messages.back().Text(), sink.text);
    EXPECT_EQ(messages.back().length, std::optional<uint16_t>(std::string(sink.text).size()));
  }
  KeepTraceHandle();
}

TEST_F(PostCodeTest, ThePortPairLeavesTheInterruptFlagAsItFoundIt) {
  Load({});
  for (bool enabled : {true, false}) {
    SCOPED_TRACE(enabled ? "interrupts enabled before" : "interrupts disabled before");
    firmware_.Hardware().SetInterruptsEnabled(enabled);
    firmware_.Effects().Clear();
    pcm::PortPairWrite8(0x70, 0x71, 0x73, 0x5A);
    EXPECT_EQ(firmware_.Hardware().InterruptsEnabled(), enabled);
    std::vector<std::string> expected = {"irq disabled", "out port 0x0070 8-bit 0x73", "out port 0x0071 8-bit 0x5A"};
    if (enabled) expected.push_back("irq enabled");
    EXPECT_EQ(Effects({sim::EffectKind::PortWritten, sim::EffectKind::InterruptFlagChanged}), expected);
    EXPECT_EQ(firmware_.CmosRam().Byte(0x73), 0x5A);
    EXPECT_TRUE(firmware_.CmosRam().Writes().back().interrupts_masked);
  }
  firmware_.Hardware().SetInterruptsEnabled(true);
}

}  // namespace
