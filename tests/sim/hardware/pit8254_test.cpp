// The 8254 model against the data sheet: counting modes, access modes, latches, read-back
// status, the gate and port 0x61, on the simulated clock.
#include "sim/hardware/pit8254.h"

#include <gtest/gtest.h>

namespace sim {
namespace {

// One input clock is 1e9 / 1193182 ns; the tests step the clock in whole clocks from an edge.
class Pit8254Test : public ::testing::Test {
 protected:
  void Clocks(uint64_t clocks) {
    uint64_t edges = (bus_.NowNanoseconds() * Pit8254::kInputClockHz) / 1'000'000'000 + clocks;
    uint64_t target_ns = (edges * 1'000'000'000 + Pit8254::kInputClockHz - 1) / Pit8254::kInputClockHz;
    bus_.AdvanceNanoseconds(target_ns - bus_.NowNanoseconds());
  }
  void Out(uint16_t port, uint8_t value) { bus_.PortWrite(port, 1, value); }
  uint8_t In(uint16_t port) { return static_cast<uint8_t>(bus_.PortRead(port, 1)); }
  uint16_t ReadCount2() {  // counter latch, then LSB and MSB
    Out(0x43, 0x80);
    uint8_t low = In(0x42);
    return static_cast<uint16_t>(In(0x42) << 8 | low);
  }

  EffectsLog effects_;
  HardwareBus bus_{effects_};
  Pit8254 pit_{bus_};
};

TEST_F(Pit8254Test, ModeZeroRaisesItsOutputNPlusOneClocksAfterTheCount) {
  Out(0x61, 0x01);  // gate 2 on
  Out(0x43, 0xB0);
  EXPECT_FALSE(pit_.Output(2));
  Out(0x42, 0x0A);
  Out(0x42, 0x00);
  Clocks(10);
  EXPECT_FALSE(pit_.Output(2));
  EXPECT_EQ(In(0x61) & 0x20, 0);
  Clocks(1);
  EXPECT_TRUE(pit_.Output(2));
  EXPECT_EQ(In(0x61) & 0x20, 0x20);
  Clocks(3);  // it counts on, wrapping
  EXPECT_EQ(ReadCount2(), 0xFFFD);
  EXPECT_TRUE(pit_.Output(2));
}

TEST_F(Pit8254Test, TheGateHoldsTheCountAndPort61KeepsItsLowBits) {
  Out(0x43, 0xB0);
  Out(0x42, 0x05);
  Out(0x42, 0x00);
  Clocks(100);  // gate off: loaded, not counting
  EXPECT_EQ(ReadCount2(), 5);
  Out(0x61, 0xFF);
  EXPECT_EQ(pit_.SystemControl(), 0x0F);
  Clocks(5);
  EXPECT_TRUE(pit_.Output(2));
  EXPECT_EQ(In(0x61) & 0xEF, 0x2F);  // bit 4 toggles with the refresh, bits 6 and 7 read 0
}

TEST_F(Pit8254Test, ReadBackGivesStatusThenCountAndNullCountUntilLoaded) {
  Out(0x61, 0x01);
  Out(0x43, 0xB6);  // LSB then MSB, mode 3, binary
  Out(0x42, 0x00);
  Out(0x42, 0x05);
  Out(0x43, 0xC8);                          // read-back: count and status of counter 2
  EXPECT_EQ(In(0x42), 0x80 | 0x40 | 0x36);  // output high, null count
  Clocks(1);
  Out(0x43, 0xE8);  // status only
  EXPECT_EQ(In(0x42), 0x80 | 0x36);
}

// In modes 2 and 3 a count written while counting waits for the end of the running period (mode
// 2) or half-cycle (mode 3): until then the status shows null count and the counting element
// goes on from the count it took; then the new count is loaded and null count clears.
TEST_F(Pit8254Test, ACountWrittenWhileCountingIsLoadedAtTheEndOfThePeriodAndClearsNullCount) {
  Out(0x61, 0x01);
  Out(0x43, 0xB4);  // mode 2, count 4: low for the last clock of every 4
  Out(0x42, 0x04);
  Out(0x42, 0x00);
  Clocks(1);
  EXPECT_EQ(pit_.Status(2) & 0x40, 0);
  Out(0x42, 0x06);  // a new count of 6
  Out(0x42, 0x00);
  EXPECT_EQ(pit_.Status(2) & 0x40, 0x40);
  EXPECT_EQ(ReadCount2(), 4);
  Clocks(4);  // the period ends: reloaded with 6
  EXPECT_EQ(pit_.Status(2) & 0x40, 0);
  EXPECT_EQ(ReadCount2(), 6);

  Out(0x43, 0xB6);  // mode 3, count 10: the element counts down by two
  Out(0x42, 0x0A);
  Out(0x42, 0x00);
  Clocks(2);
  EXPECT_EQ(ReadCount2(), 8);
  Out(0x42, 0x04);  // a new count of 4
  Out(0x42, 0x00);
  EXPECT_EQ(pit_.Status(2) & 0x40, 0x40);
  EXPECT_EQ(ReadCount2(), 8);
  Clocks(3);
  EXPECT_EQ(ReadCount2(), 2);
  EXPECT_TRUE(pit_.Output(2));
  Clocks(1);  // the high half ends: the low half runs from the new count
  EXPECT_FALSE(pit_.Output(2));
  EXPECT_EQ(pit_.Status(2) & 0x40, 0);
  EXPECT_EQ(ReadCount2(), 4);
  Clocks(2);
  EXPECT_TRUE(pit_.Output(2));
}

TEST_F(Pit8254Test, SquareWaveAndRateGeneratorRunTheirPeriods) {
  Out(0x61, 0x01);
  Out(0x43, 0xB6);  // mode 3, count 5: high 3 clocks, low 2
  Out(0x42, 0x05);
  Out(0x42, 0x00);
  Clocks(1);
  std::vector<bool> outputs;
  for (int i = 0; i < 10; ++i) {
    outputs.push_back(pit_.Output(2));
    Clocks(1);
  }
  EXPECT_EQ(outputs, (std::vector<bool>{true, true, true, false, false, true, true, true, false, false}));

  Out(0x43, 0xB4);  // mode 2, count 4: low for the last clock of every 4
  Out(0x42, 0x04);
  Out(0x42, 0x00);
  Clocks(1);
  outputs.clear();
  for (int i = 0; i < 8; ++i) {
    outputs.push_back(pit_.Output(2));
    Clocks(1);
  }
  EXPECT_EQ(outputs, (std::vector<bool>{true, true, true, false, true, true, true, false}));
  Clocks(4'000'003);  // whole periods later, the same phase
  EXPECT_FALSE(pit_.Output(2));
}

TEST_F(Pit8254Test, OneShotsWaitForTheGatesRisingEdge) {
  Out(0x43, 0xB2);  // mode 1
  Out(0x42, 0x03);
  Out(0x42, 0x00);
  Clocks(10);
  EXPECT_TRUE(pit_.Output(2));
  Out(0x61, 0x01);  // trigger
  Clocks(1);
  EXPECT_FALSE(pit_.Output(2));
  Clocks(3);
  EXPECT_TRUE(pit_.Output(2));

  Out(0x61, 0x00);
  Out(0x43, 0xBA);  // mode 5: a one-clock strobe at terminal count
  Out(0x42, 0x02);
  Out(0x42, 0x00);
  Out(0x61, 0x01);
  Clocks(3);
  EXPECT_FALSE(pit_.Output(2));
  Clocks(1);
  EXPECT_TRUE(pit_.Output(2));
}

TEST_F(Pit8254Test, SingleByteAccessAndBcdCounting) {
  Out(0x61, 0x01);
  Out(0x43, 0x91);  // counter 2, LSB only, mode 0, BCD
  Out(0x42, 0x15);  // 15 decimal
  Clocks(6);
  Out(0x43, 0x80);
  EXPECT_EQ(In(0x42), 0x10);
  Clocks(10);
  EXPECT_TRUE(pit_.Output(2));
  Clocks(1);
  Out(0x43, 0x80);
  EXPECT_EQ(In(0x42), 0x99);  // wrapped to 9999
  EXPECT_EQ(pit_.Status(2) & 0x3F, 0x11);
}

TEST_F(Pit8254Test, AGatedInputClockNeverCounts) {
  pit_.SetInputClockHz(0);
  Out(0x61, 0x01);
  Out(0x43, 0xB0);
  Out(0x42, 0x01);
  Out(0x42, 0x00);
  bus_.AdvanceNanoseconds(1'000'000'000);
  EXPECT_FALSE(pit_.Output(2));
  EXPECT_EQ(In(0x61) & 0x20, 0);
}

}  // namespace
}  // namespace sim
