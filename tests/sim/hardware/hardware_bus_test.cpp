/*
 * Drives a simulated hardware bus and checks where port and memory-mapped accesses go, what comes
 * back and what is written to the effects log. A test claims address ranges with handlers, usually
 * those of a recording device, then makes accesses on the bus or through the backend functions,
 * and compares what the device kept with the texts in the log. The claim has to come before the
 * accesses it is to receive, and the device has to live until the last of them. Further tests
 * cover refused claims, the time stamp counter, the interrupt flag and which of several buses the
 * backend uses.
 */
#include "sim/hardware/bus.h"

#include <gmock/gmock.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/hardware_backend.h"
#include "sim/core/firmware.h"
#include "sim/core/set_up_error.h"
#include "sim/hardware/flash_image_memory.h"

namespace sim {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

// One access as a handler receives it: the offset counts from the start of the claimed range, not
// from address 0, and the width is in bytes. The defaulted comparison covers all three fields, so
// whole vectors can be compared with EXPECT_EQ.
struct Access {
  uint64_t offset;
  unsigned width;
  uint64_t value;
  bool operator==(const Access&) const = default;
};

// A device that answers reads with `answer` and keeps what it is asked and told.
struct RecordingDevice {
  uint64_t answer = 0;
  std::vector<Access> reads;
  std::vector<Access> writes;

  // Both lambdas capture `this`, so the device must stay where it is, alive and unmoved, for as
  // long as the bus may call them.
  HardwareBus::Handler Handler() {
    return {[this](uint64_t offset, unsigned width) {
              // A read carries no value, so 0 is stored; expected reads end in 0 whatever `answer`
              // is.
              reads.push_back({offset, width, 0});
              // Returned at its full 64 bits: cutting it to the width of the access is left to the
              // bus.
              return answer;
            },
            [this](uint64_t offset, unsigned width, uint64_t value) {
              writes.push_back({offset, width, value});
            }};
  }
};

class HardwareBusTest : public ::testing::Test {
 protected:
  // Keeps the order of the log, which the tests rely on when they compare whole lists.
  std::vector<std::string> Texts(EffectKind kind) const {
    std::vector<std::string> texts;
    for (const Effect& effect : effects_.OfKind(kind)) texts.push_back(effect.text);
    return texts;
  }

  // Declared before the bus because members are built in order of declaration and destroyed in
  // reverse: the log exists before the bus writes to it and outlasts it.
  EffectsLog effects_;
  HardwareBus bus_{effects_};
};

TEST_F(HardwareBusTest, UnclaimedReadsFloatToAllOnesOfTheirWidth) {
  struct Case {
    unsigned width;
    uint64_t value;
  };
  // The value expected has 8 ones for each byte of width, so 2 bytes give 0xFFFF. Ports are read 8
  // bytes wide too, although x86 has no such port instruction.
  for (Case c : {Case{1, 0xFF}, Case{2, 0xFFFF}, Case{4, 0xFFFFFFFF}, Case{8, ~0ULL}}) {
    EXPECT_EQ(bus_.PortRead(0x80, c.width), c.value) << c.width;
    EXPECT_EQ(bus_.MmioRead(0xFED00000, c.width), c.value) << c.width;
  }
}

TEST_F(HardwareBusTest, UnclaimedWritesVanishButAreRecorded) {
  bus_.PortWrite(0x80, 2, 0x41);
  bus_.MmioWrite(0xFE200000, 4, 0x1234);
  // Values are padded to two hex digits per byte of the access: 0x41 written 16 bits wide is
  // logged as 0x0041.
  EXPECT_EQ(Texts(EffectKind::PortWritten), std::vector<std::string>{"port 0x0080 16-bit 0x0041"});
  EXPECT_EQ(Texts(EffectKind::MmioWritten), std::vector<std::string>{"mmio 0xFE200000 32-bit 0x00001234"});
}

// A port nobody claims is a PC's floating bus; a memory-mapped access that no device and no
// placed memory claims reaches nothing a driver could mean, and is a fault besides.
TEST_F(HardwareBusTest, AMemoryMappedAccessNothingClaimsIsAFault) {
  const std::vector<uint8_t> bytes(0x10, 0xC3);
  const FlashImageMemory flash(FlashImageMemory::kLowMemoryBase, bytes);
  // A claim with neither reader nor writer still counts as a claim, which is enough to keep
  // accesses to it from being faults.
  bus_.ClaimMmio(0xFED00000, 0x1000, {});
  bus_.ClaimMmioBeneath(0xFF000000, 0x1000000, {});
  bus_.PortWrite(0x1234, 1, 0);
  EXPECT_EQ(bus_.PortRead(0x1234, 1), 0xFFu);
  bus_.MmioWrite(0xFED00010, 4, 1);      // a device's
  bus_.MmioRead(0xFF000555, 1);          // beneath the claims: the chipset's window
  // The image has 0x10 bytes, so 4 bytes from offset 0xC end exactly on its last byte, 0xF.
  bus_.MmioRead(flash.Base() + 0xC, 4);  // placed memory
  // Checked before the stray accesses below, so that a fault from one of the permitted accesses
  // cannot be mistaken for theirs.
  EXPECT_TRUE(Texts(EffectKind::Fault).empty());
  bus_.MmioWrite(0x0, 1, 0xAA);
  // The first address after the claim of 0xFED00000-0xFED00FFF.
  EXPECT_EQ(bus_.MmioRead(0xFED01000, 2), 0xFFFFu);
  // Offsets 0xE to 0x11: the first two bytes are in the image and the last two are not, and the
  // whole access is refused.
  bus_.MmioRead(flash.Base() + 0xE, 4);  // running past the placed image
  EXPECT_THAT(Texts(EffectKind::Fault),
              ElementsAre("mmio store of 8 bits at 0x00000000, which no device or memory claims",
                          "mmio load of 16 bits at 0xFED01000, which no device or memory claims",
                          "mmio load of 32 bits at 0x6000000E, which no device or memory claims"));
}

// A device's claim lies over a range beneath the claims and takes its accesses; the range beneath
// answers around it.
TEST_F(HardwareBusTest, AClaimTakesTheAccessesOfTheRangeBeneathIt) {
  RecordingDevice window, part;
  window.answer = 0x11;
  part.answer = 0x22;
  bus_.ClaimMmioBeneath(0xFF000000, 0x1000000, window.Handler());
  bus_.ClaimMmio(0xFFF00000, 0x1000, part.Handler());
  EXPECT_EQ(bus_.MmioRead(0xFFF00555, 1), 0x22u);
  // One past the end of the 0x1000 bytes claimed at 0xFFF00000, so the range beneath answers
  // again. Its offset counts from its own start: 0xFFF01000 - 0xFF000000 = 0xF01000.
  EXPECT_EQ(bus_.MmioRead(0xFFF01000, 1), 0x11u);
  EXPECT_EQ(part.reads, (std::vector<Access>{{0x555, 1, 0}}));
  EXPECT_EQ(window.reads, (std::vector<Access>{{0xF01000, 1, 0}}));
  // Only a device's claim may lie over a range beneath; two ranges beneath may not overlap each
  // other.
  EXPECT_THAT([&] { bus_.ClaimMmioBeneath(0xFFFFF000, 0x1000, {}); },
              ThrowsMessage<SetUpError>(HasSubstr("overlaps the claimed range 0xFF000000-0xFFFFFFFF")));
}

TEST_F(HardwareBusTest, AccessesReachTheClaimingDeviceAtTheirOffset) {
  RecordingDevice cmos, flash;
  cmos.answer = 0x5A;
  flash.answer = 0xC22018;
  bus_.ClaimPorts(0x70, 2, cmos.Handler());
  bus_.ClaimMmio(0xFF000000, 0x1000000, flash.Handler());

  bus_.PortWrite(0x70, 1, 0x73);
  bus_.PortWrite(0x71, 1, 0x41);
  EXPECT_EQ(bus_.PortRead(0x71, 1), 0x5Au);
  // The last four bytes below 4 GiB: 0xFFFFFFFC - 0xFF000000 gives the offset 0xFFFFFC expected
  // below.
  EXPECT_EQ(bus_.MmioRead(0xFFFFFFFC, 4), 0xC22018u);
  bus_.MmioWrite(0xFF000AAA, 4, 0xAA);

  EXPECT_EQ(cmos.writes, (std::vector<Access>{{0, 1, 0x73}, {1, 1, 0x41}}));
  EXPECT_EQ(cmos.reads, (std::vector<Access>{{1, 1, 0}}));
  EXPECT_EQ(flash.reads, (std::vector<Access>{{0xFFFFFC, 4, 0}}));
  EXPECT_EQ(flash.writes, (std::vector<Access>{{0xAAA, 4, 0xAA}}));
  // Neighbours of a claimed range stay unclaimed.
  EXPECT_EQ(bus_.PortRead(0x72, 1), 0xFFu);
  EXPECT_EQ(bus_.PortRead(0x6F, 1), 0xFFu);
  // Still the one read made at 0x71: the neighbouring reads never reached the device.
  EXPECT_EQ(cmos.reads.size(), 1u);
}

TEST_F(HardwareBusTest, ValuesAreCutToTheAccessWidth) {
  RecordingDevice device;
  device.answer = 0x123456789ABCDEF0;
  bus_.ClaimPorts(0x60, 8, device.Handler());
  // The device answers with all 64 bits each time; the bus keeps the low byte, 0xF0, here and the
  // low two, 0xDEF0, below.
  EXPECT_EQ(bus_.PortRead(0x61, 1), 0xF0u);
  EXPECT_EQ(bus_.PortRead(0x62, 2), 0xDEF0u);
  // The ninth bit of 0x1FF is dropped before the device or the log sees the value, so both show
  // 0xFF.
  bus_.PortWrite(0x60, 1, 0x1FF);
  EXPECT_EQ(device.writes, (std::vector<Access>{{0, 1, 0xFF}}));
  EXPECT_EQ(Texts(EffectKind::PortRead),
            (std::vector<std::string>{"port 0x0061 8-bit 0xF0", "port 0x0062 16-bit 0xDEF0"}));
  EXPECT_EQ(Texts(EffectKind::PortWritten), std::vector<std::string>{"port 0x0060 8-bit 0xFF"});
}

TEST_F(HardwareBusTest, AWideAccessBelongsToTheRangeOfItsFirstByte) {
  RecordingDevice post_code;
  bus_.ClaimPorts(0x80, 1, post_code.Handler());
  // The second byte falls on port 0x81, which is not claimed. The access is neither split nor
  // refused: the device gets it whole, with width 2.
  bus_.PortWrite(0x80, 2, 0x0041);
  EXPECT_EQ(post_code.writes, (std::vector<Access>{{0, 2, 0x41}}));
}

TEST_F(HardwareBusTest, ARangeWithoutAReaderReadsAsAllOnes) {
  bool written = false;
  // Only the reader is missing, so the read has to be answered by the bus while the write still
  // reaches its handler.
  bus_.ClaimPorts(0x80, 1, {nullptr, [&](uint64_t, unsigned, uint64_t) { written = true; }});
  EXPECT_EQ(bus_.PortRead(0x80, 1), 0xFFu);
  bus_.PortWrite(0x80, 1, 0);
  EXPECT_TRUE(written);
}

TEST_F(HardwareBusTest, RangesReachingTheTopOfTheirSpaceAreUsable) {
  RecordingDevice top_port, top_page;
  bus_.ClaimPorts(0xFFFF, 1, top_port.Handler());
  // The range ends on the last 64-bit address, so first + size wraps to 0. A check that compares
  // with an exclusive end would go wrong here, while the inclusive end 0xFFFFFFFFFFFFFFFF still
  // fits.
  bus_.ClaimMmio(0xFFFFFFFFFFFFF000, 0x1000, top_page.Handler());
  bus_.PortRead(0xFFFF, 1);
  bus_.MmioRead(0xFFFFFFFFFFFFFFF8, 8);
  EXPECT_EQ(top_port.reads, (std::vector<Access>{{0, 1, 0}}));
  EXPECT_EQ(top_page.reads, (std::vector<Access>{{0xFF8, 8, 0}}));
}

TEST_F(HardwareBusTest, OverlappingClaimsAreSetUpErrors) {
  struct Case {
    uint64_t first;
    uint64_t size;
  };
  // Against a claim of 0x1000-0x1FFF.
  const Case kOverlaps[] = {{0x1000, 0x1000}, {0x0800, 0x0801}, {0x1FFF, 0x10}, {0x1100, 0x10}, {0x0000, 0x10000}};
  bus_.ClaimMmio(0x1000, 0x1000, {});
  // The cases meet the claim in five ways: exactly, at its first byte only (0x0800 + 0x0801 - 1 =
  // 0x1000), at its last byte 0x1FFF, from inside, and by enclosing it.
  for (Case c : kOverlaps) {
    EXPECT_THAT([&] { bus_.ClaimMmio(c.first, c.size, {}); },
                ThrowsMessage<SetUpError>(HasSubstr("overlaps the claimed range 0x1000-0x1FFF")))
        << c.first;
  }
  bus_.ClaimPorts(0x70, 2, {});
  EXPECT_THAT([&] { bus_.ClaimPorts(0x71, 1, {}); },
              ThrowsMessage<SetUpError>(HasSubstr("port range 0x71-0x71 overlaps the claimed range 0x70-0x71")));
  EXPECT_THAT([&] { bus_.ClaimMmio(0x3000, 0, {}); }, ThrowsMessage<SetUpError>(HasSubstr("empty or wraps")));
  // One byte more than fits: 0x1000 bytes would end on the last address, and 0x1001 wrap round to
  // address 0.
  EXPECT_THAT([&] { bus_.ClaimMmio(0xFFFFFFFFFFFFF000, 0x1001, {}); },
              ThrowsMessage<SetUpError>(HasSubstr("empty or wraps")));
  EXPECT_THAT([&] { bus_.ClaimPorts(0xFFFF, 2, {}); }, ThrowsMessage<SetUpError>(HasSubstr("runs past 0xFFFF")));
}

TEST_F(HardwareBusTest, AdjacentClaimsDoNotOverlap) {
  RecordingDevice low, middle, high;
  // Claimed out of address order, with the middle range last, so that it has to fit exactly
  // between two existing claims.
  bus_.ClaimMmio(0x2000, 0x1000, high.Handler());
  bus_.ClaimMmio(0x0000, 0x1000, low.Handler());
  bus_.ClaimMmio(0x1000, 0x1000, middle.Handler());
  bus_.MmioRead(0x0FFF, 1);
  bus_.MmioRead(0x1000, 1);
  bus_.MmioRead(0x2FFF, 1);
  EXPECT_EQ(low.reads, (std::vector<Access>{{0xFFF, 1, 0}}));
  EXPECT_EQ(middle.reads, (std::vector<Access>{{0, 1, 0}}));
  EXPECT_EQ(high.reads, (std::vector<Access>{{0xFFF, 1, 0}}));
}

// No bus cycle has such a width: the access reaches no device, as one nothing decodes.
TEST_F(HardwareBusTest, AccessWidthsOtherThanOneTwoFourOrEightAreFaults) {
  RecordingDevice device;
  bus_.ClaimPorts(0x80, 1, device.Handler());
  bus_.ClaimMmio(0x1000, 0x1000, device.Handler());
  // The all-ones answer follows the odd width, 24 bits for 3 bytes, but stops at the 64 bits a
  // value can hold, as the 16-byte read below shows.
  EXPECT_EQ(bus_.PortRead(0x80, 3), 0xFFFFFFu);
  bus_.MmioWrite(0x1000, 0, 0);
  EXPECT_EQ(bus_.MmioRead(0x1000, 16), ~0ULL);
  EXPECT_TRUE(device.reads.empty());
  EXPECT_TRUE(device.writes.empty());
  std::vector<std::string> faults = Texts(EffectKind::Fault);
  // An ASSERT, because the lines below index the vector and must not run if it is shorter.
  ASSERT_EQ(faults.size(), 3u);
  EXPECT_THAT(faults[0], HasSubstr("port 0x80: an access width of 3 bytes"));
  EXPECT_THAT(faults[1], HasSubstr("mmio 0x1000: an access width of 0 bytes"));
  EXPECT_THAT(faults[2], HasSubstr("access width of 16 bytes"));

  // On a firmware's bus they are the firmware's faults.
  Firmware firmware;
  // 5 bytes give 40 ones. The fault is looked up on the firmware object this time, not in the
  // fixture's log.
  EXPECT_EQ(firmware.Hardware().PortRead(0x80, 5), 0xFFFFFFFFFFu);
  EXPECT_THAT(firmware.Faults(), ElementsAre(HasSubstr("port 0x80: an access width of 5 bytes")));
}

TEST_F(HardwareBusTest, TimeStampCounterFollowsTheSimulatedClock) {
  EXPECT_EQ(bus_.TscHz(), 2'500'000'000u);
  EXPECT_EQ(bus_.TscRead(), 0u);
  bus_.AdvanceNanoseconds(1'000'000);  // 1 ms
  // 1,000,000 ns x 2,500,000,000 Hz / 1,000,000,000 = 2,500,000 ticks.
  EXPECT_EQ(bus_.TscRead(), 2'500'000u);
  // The new rate applies to all the time since zero, not just to what follows: the same 1 ms now
  // counts 3,000,000 ticks.
  bus_.SetTscHz(3'000'000'001);
  EXPECT_EQ(bus_.TscRead(), 3'000'000u);  // 3000000.001 rounds down
  // A year at 3 GHz overflows 64 bits in the product, not in the count.
  bus_.AdvanceNanoseconds(365ULL * 24 * 3600 * 1'000'000'000 - 1'000'000);
  // The time subtracted above was already on the clock, so the total is exactly 31,536,000 s;
  // times 3,000,000,001 Hz that is the count expected. Nanoseconds times hertz would be about
  // 9.5e25, far above the 1.8e19 that 64 bits hold.
  EXPECT_EQ(bus_.TscRead(), 94'608'000'031'536'000u);
}

// The backend functions take no bus argument. They reach the fixture's bus because it is the
// current one.
TEST_F(HardwareBusTest, BackendForwardsEveryAccessToTheCurrentBus) {
  RecordingDevice port61, ecam;
  port61.answer = 0x20;
  ecam.answer = 0x8086A0A4;
  bus_.ClaimPorts(0x61, 1, port61.Handler());
  bus_.ClaimMmio(0xE0000000, 0x10000000, ecam.Handler());

  EXPECT_EQ(hw_backend::PortIn8(0x61), 0x20);
  hw_backend::PortOut8(0x61, 0x01);
  hw_backend::PortOut16(0x80, 0x0041);
  EXPECT_EQ(hw_backend::MmioLoad32(0xE00FC000), 0x8086A0A4u);
  // The same register as above read at half the width: the low 16 bits of 0x8086A0A4.
  EXPECT_EQ(hw_backend::MmioLoad16(0xE00FC000), 0xA0A4u);
  hw_backend::MmioStore32(0xE00FD010, 0xFFFFFFFE);
  bus_.AdvanceNanoseconds(2);
  // 2 ns at the default 2.5 GHz are 5 ticks.
  EXPECT_EQ(hw_backend::TimeStampCounterRead(), 5u);

  EXPECT_EQ(port61.reads, (std::vector<Access>{{0, 1, 0}}));
  EXPECT_EQ(port61.writes, (std::vector<Access>{{0, 1, 0x01}}));
  EXPECT_EQ(ecam.reads, (std::vector<Access>{{0xFC000, 4, 0}, {0xFC000, 2, 0}}));
  EXPECT_EQ(ecam.writes, (std::vector<Access>{{0xFD010, 4, 0xFFFFFFFE}}));
  EXPECT_EQ(Texts(EffectKind::PortWritten),
            (std::vector<std::string>{"port 0x0061 8-bit 0x01", "port 0x0080 16-bit 0x0041"}));
}

TEST_F(HardwareBusTest, FlagsShowTheInterruptFlagInBitNineAndBitOneAlwaysSet) {
  EXPECT_TRUE(bus_.InterruptsEnabled());
  // 0x202 is bit 9 (0x200), the interrupt flag, plus bit 1 (0x002), which stays set when
  // interrupts are off.
  EXPECT_EQ(hw_backend::FlagsRead(), 0x202u);
  hw_backend::InterruptsDisable();
  EXPECT_FALSE(bus_.InterruptsEnabled());
  EXPECT_EQ(hw_backend::FlagsRead(), 0x002u);
  // Disabling twice does not nest: one enable undoes both. The log still gets an entry for each
  // call, even one that changes nothing.
  hw_backend::InterruptsDisable();
  hw_backend::InterruptsEnable();
  EXPECT_EQ(hw_backend::FlagsRead(), 0x202u);
  EXPECT_EQ(Texts(EffectKind::InterruptFlagChanged), (std::vector<std::string>{"disabled", "disabled", "enabled"}));
}

TEST(HardwareBusCurrent, IsTheMostRecentlyConstructedLiveBus) {
  EffectsLog outer_effects, inner_effects, third_effects;
  HardwareBus outer(outer_effects);
  EXPECT_EQ(&HardwareBus::Current(), &outer);
  {
    // Held by pointer so that it can be destroyed before the newer bus, an order that plain locals
    // would not allow.
    auto inner = std::make_unique<HardwareBus>(inner_effects);
    EXPECT_EQ(&HardwareBus::Current(), inner.get());
    hw_backend::PortOut8(0x80, 1);
    EXPECT_EQ(inner_effects.Count(EffectKind::PortWritten), 1u);
    EXPECT_EQ(outer_effects.Count(EffectKind::PortWritten), 0u);

    // Destroyed out of order: the newest bus stays current, then the next-newest takes over.
    auto third = std::make_unique<HardwareBus>(third_effects);
    inner.reset();
    EXPECT_EQ(&HardwareBus::Current(), third.get());
  }
  // The scope's end destroyed the third bus, and the inner one had already gone, so the outer bus
  // is current again.
  EXPECT_EQ(&HardwareBus::Current(), &outer);
}

}  // namespace
}  // namespace sim
