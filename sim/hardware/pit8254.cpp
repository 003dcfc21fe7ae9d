/*
 * Models the 8254's counters and port 0x61 without a ticking clock. The port handlers and the
 * set-up and inspection methods here first run CatchUp, which turns elapsed bus time into input
 * clocks and has Advance play them on every counter. Then they read or change state; changing it
 * first would apply the new setting to past clocks. A counter goes from a control word through a
 * complete count to LoadOnNextClock, in modes 1 and 5 by way of a gate trigger, and then to
 * Counting.
 */
#include "sim/hardware/pit8254.h"

#include <algorithm>

#include "sim/core/set_up_error.h"

namespace sim {

namespace {

// Channel 2 and the control word where the table of shared values has them.
static_assert(Pit8254::kCounterPorts + 2 == shared_values::Timer8254Channel2.port);
static_assert(Pit8254::kCounterPorts + 3 == shared_values::Timer8254Command.port);

constexpr uint8_t kControlCounterShift = 6;
constexpr uint8_t kReadBackCommand = 3;  // in the counter field of a control word
constexpr uint8_t kReadBackLatchCountOff = 1 << 5;
constexpr uint8_t kReadBackLatchStatusOff = 1 << 4;
constexpr uint8_t kAccessLatch = 0;
constexpr uint8_t kAccessLsb = 1;
constexpr uint8_t kAccessMsb = 2;
constexpr uint8_t kAccessLsbThenMsb = 3;

constexpr uint8_t kStatusOutput = 1 << 7;
constexpr uint8_t kStatusNullCount = 1 << 6;

constexpr uint8_t kGate2 = 1 << 0;
constexpr uint8_t kSystemControlWritable = 0x0F;
constexpr uint8_t kRefreshToggle = 1 << 4;
constexpr uint8_t kOutput2 = 1 << 5;
constexpr uint64_t kRefreshPeriodNs = 15'085;

// A written count of 0 stands for this value, the longest count.
uint32_t Modulus(bool bcd) { return bcd ? 10'000 : 65'536; }

// The count register's bytes as a number; BCD digits above 9 count as their binary value.
uint32_t CountFromRegister(uint16_t reg, bool bcd) {
  if (!bcd) return reg;
  // 0x1234 gives 1234, and 0x001A gives 10 + 10 = 20.
  return (reg >> 12 & 0xF) * 1000 + (reg >> 8 & 0xF) * 100 + (reg >> 4 & 0xF) * 10 + (reg & 0xF);
}

uint16_t RegisterFromCount(uint32_t count, bool bcd) {
  if (!bcd) return static_cast<uint16_t>(count);
  return static_cast<uint16_t>((count / 1000 % 10) << 12 | (count / 100 % 10) << 8 | (count / 10 % 10) << 4 |
                               count % 10);
}

// Mode numbers 6 and 7 are modes 2 and 3 with a don't-care bit.
uint8_t ModeOf(uint8_t control_word) {
  uint8_t mode = control_word >> 1 & 7;
  return mode >= 6 ? mode - 4 : mode;
}

}  // namespace

Pit8254::Pit8254(HardwareBus& bus, Options options) : bus_(bus), input_clock_hz_(options.input_clock_hz) {
  clock_base_ns_ = bus_.NowNanoseconds();
  bus_.ClaimPorts(kCounterPorts, 4,
                  {[this](uint64_t offset, unsigned) {
                     ++bus_accesses_;
                     return Read(offset);
                   },
                   [this](uint64_t offset, unsigned, uint64_t value) {
                     ++bus_accesses_;
                     Write(offset, static_cast<uint8_t>(value));
                   }});
  bus_.ClaimPorts(kSystemControlPort, 1,
                  {[this](uint64_t, unsigned) {
                     ++bus_accesses_;
                     return ReadSystemControl();
                   },
                   [this](uint64_t, unsigned, uint64_t value) {
                     ++bus_accesses_;
                     WriteSystemControl(static_cast<uint8_t>(value));
                   }});
  counters_[2].gate = false;  // port 0x61 starts with the gate off
}

// Does what port writes would, without adding to the bus access count. An access field of 0 in the
// control word makes it a counter latch that leaves the mode alone. The count is in register form,
// so BCD digits in BCD mode, and arrives whole whatever the access field says.
void Pit8254::Program(unsigned counter, uint8_t control_word, std::optional<uint16_t> count) {
  if (counter > 2) throw SetUpError("8254: there is no counter beyond 2");
  CatchUp();
  WriteControlWord(static_cast<uint8_t>(counter << kControlCounterShift | (control_word & 0x3F)));
  Counter& programmed = counters_[counter];
  if (count) CountComplete(programmed, CountFromRegister(*count, programmed.bcd));
}

void Pit8254::SetSystemControl(uint8_t bits) {
  CatchUp();
  WriteSystemControl(bits);
}

void Pit8254::SetInputClockHz(uint64_t hz) {
  // Clocks up to now must be counted at the old rate; the new base then keeps their number and
  // drops the unfinished fraction of a clock.
  CatchUp();
  clock_base_ns_ = bus_.NowNanoseconds();
  clock_base_edges_ = clock_edges_seen_;
  input_clock_hz_ = hz;
}

uint8_t Pit8254::Status(unsigned counter) {
  CatchUp();
  return StatusByte(counters_.at(counter));
}

uint16_t Pit8254::CountingElement(unsigned counter) {
  CatchUp();
  return CountAsRead(counters_.at(counter));
}

bool Pit8254::Output(unsigned counter) {
  CatchUp();
  return counters_.at(counter).output;
}

uint64_t Pit8254::Read(uint64_t offset) {
  CatchUp();
  if (offset == 3) return 0xFF;  // the control word register cannot be read
  return ReadCounter(counters_[offset]);
}

void Pit8254::Write(uint64_t offset, uint8_t value) {
  CatchUp();
  if (offset == 3) return WriteControlWord(value);
  WriteCount(counters_[offset], value);
}

uint8_t Pit8254::ReadSystemControl() {
  CatchUp();
  uint8_t value = system_control_;
  // The bit flips once per period: set at 20,000 ns (period 1), clear at 31,000 ns (period 2).
  if (bus_.NowNanoseconds() / kRefreshPeriodNs & 1) value |= kRefreshToggle;
  if (counters_[2].output) value |= kOutput2;
  return value;
}

void Pit8254::WriteSystemControl(uint8_t value) {
  CatchUp();
  system_control_ = value & kSystemControlWritable;
  SetGate(counters_[2], (value & kGate2) != 0);
}

// Counts edges from a fixed base instead of adding up rounded steps. At 1,193,182 Hz, two calls
// 500 ns apart each cover 0.6 clock; rounding each would lose both, while 1,000 ns from the base
// gives 1. The product needs 128 bits, since at that rate 64 would overflow after about 4.3 hours.
void Pit8254::CatchUp() {
  uint64_t elapsed_ns = bus_.NowNanoseconds() - clock_base_ns_;
  uint64_t edges = clock_base_edges_ +
                   static_cast<uint64_t>(static_cast<unsigned __int128>(elapsed_ns) * input_clock_hz_ / 1'000'000'000);
  uint64_t clocks = edges - clock_edges_seen_;
  clock_edges_seen_ = edges;
  if (clocks == 0) return;
  for (Counter& counter : counters_) Advance(counter, clocks);
}

// Spends the clocks phase by phase; the helpers take clocks by reference and subtract what they
// used. A return with clocks left drops them, so time spent waiting or paused is not made up
// later.
void Pit8254::Advance(Counter& counter, uint64_t clocks) {
  while (clocks > 0) {
    switch (counter.phase) {
      case Phase::Unprogrammed:
      case Phase::WaitingForCount:
      case Phase::WaitingForTrigger: return;
      case Phase::LoadOnNextClock:
        // Modes 2 and 3 load only while the gate is high; the others load regardless.
        if (!counter.gate && (counter.mode == 2 || counter.mode == 3)) return;
        // Loading takes a clock of its own, so in mode 0 with the gate high a count of 4 raises
        // the output 5 clocks after the write.
        Load(counter);
        --clocks;
        break;
      case Phase::Counting:
        // Modes 0, 2, 3 and 4 pause while the gate is low; 1 and 5 count on.
        if (!counter.gate && counter.mode != 1 && counter.mode != 5) return;
        if (counter.mode == 2) {
          AdvanceRateGenerator(counter, clocks);
        } else if (counter.mode == 3) {
          AdvanceSquareWave(counter, clocks);
        } else {
          AdvanceOneShot(counter, clocks);
        }
        break;
    }
  }
}

void Pit8254::Load(Counter& counter) {
  counter.null_count = false;
  counter.phase = Phase::Counting;
  counter.terminal = false;
  counter.strobe = false;
  if (counter.mode == 3) return StartHalf(counter, true);
  // The remainder brings a BCD count with digits above 9 into range; 0 stays 0 and is taken as the
  // full modulus when counting starts.
  counter.element = counter.initial % Modulus(counter.bcd);
  if (counter.mode == 1) counter.output = false;
}

// A count of 5 gives 3 clocks high and 2 low; 0 gives 32,768 each in binary.
uint64_t Pit8254::HalfLength(const Counter& counter, bool high) {
  const uint32_t initial = counter.half_count == 0 ? Modulus(counter.bcd) : counter.half_count;
  // An odd count keeps the output high one clock longer than low.
  return high ? (initial + 1) / 2 : initial / 2;
}

// Each half-cycle takes the count register's count: one written during the last has arrived.
void Pit8254::StartHalf(Counter& counter, bool high) {
  counter.half_count = counter.initial;
  counter.null_count = false;
  counter.high_half = high;
  counter.output = high;
  counter.half_left = HalfLength(counter, high);
}

// Runs modes 0, 1, 4 and 5 down to zero, then lets the element wrap. With 3 left and 5 clocks in
// binary mode 0, the first call spends 3 and raises the output, and the next wraps the element to
// 65,534. In mode 4 the output drops instead, and one of the 2 remaining clocks ends the strobe.
void Pit8254::AdvanceOneShot(Counter& counter, uint64_t& clocks) {
  const uint32_t modulus = Modulus(counter.bcd);
  if (counter.strobe) {  // the strobe of modes 4 and 5 lasts one clock
    counter.strobe = false;
    counter.output = true;
    counter.element = (counter.element + modulus - 1) % modulus;
    --clocks;
    return;
  }
  // An element of 0 before terminal count means a full modulus still to run.
  const uint64_t to_zero = counter.element == 0 ? modulus : counter.element;
  if (counter.terminal || clocks < to_zero) {  // after terminal count the element only wraps on
    counter.element = static_cast<uint32_t>((counter.element + modulus - clocks % modulus) % modulus);
    clocks = 0;
    return;
  }
  clocks -= to_zero;
  counter.element = 0;
  counter.terminal = true;
  if (counter.mode == 4 || counter.mode == 5) {
    counter.output = false;
    counter.strobe = true;
  } else {
    counter.output = true;
  }
}

// A count of 4 is high while the element runs 4, 3, 2 and low for one clock at 1; the reload then
// starts the next period.
void Pit8254::AdvanceRateGenerator(Counter& counter, uint64_t& clocks) {
  const uint32_t modulus = Modulus(counter.bcd);
  const uint32_t initial = counter.initial == 0 ? modulus : counter.initial;
  if (!counter.output) {  // the one low clock ends with the reload, of a count written meanwhile too
    counter.output = true;
    counter.element = initial % modulus;
    counter.null_count = false;
    --clocks;
    return;
  }
  const uint64_t to_one = (counter.element == 0 ? modulus : counter.element) - 1;
  if (clocks < to_one) {
    counter.element -= static_cast<uint32_t>(clocks);
    clocks = 0;
    return;
  }
  clocks -= to_one;
  counter.element = 1;
  counter.output = false;
  // With a count of 1,000, 1,000,500 clocks shrink to 1,500. The period kept on top of the
  // remainder makes sure a reload still happens, so a newly written count is taken up.
  if (clocks > 2ull * initial) clocks = clocks % initial + initial;  // whole periods change nothing
}

void Pit8254::AdvanceSquareWave(Counter& counter, uint64_t& clocks) {
  if (clocks < counter.half_left) {
    counter.half_left -= clocks;
    clocks = 0;
    return;
  }
  clocks -= counter.half_left;
  StartHalf(counter, !counter.high_half);
  const uint32_t period = counter.half_count == 0 ? Modulus(counter.bcd) : counter.half_count;
  if (clocks > 2ull * period) clocks = clocks % period + period;  // whole periods change nothing
}

void Pit8254::WriteControlWord(uint8_t value) {
  const uint8_t selected = value >> kControlCounterShift;
  const uint8_t access = value >> 4 & 3;
  if (selected == kReadBackCommand) {
    for (unsigned i = 0; i < counters_.size(); ++i) {
      // Bits 1 to 3 select counters 0 to 2: 0xE2 latches the status of counter 0 alone.
      if ((value & (2u << i)) == 0) continue;
      Counter& counter = counters_[i];
      if ((value & kReadBackLatchStatusOff) == 0 && !counter.latched_status)
        counter.latched_status = StatusByte(counter);
      if ((value & kReadBackLatchCountOff) == 0 && !counter.latched_count) counter.latched_count = CountAsRead(counter);
    }
    return;
  }
  Counter& counter = counters_[selected];
  if (access == kAccessLatch) {
    // A second latch before the first is read is ignored.
    if (!counter.latched_count) counter.latched_count = CountAsRead(counter);
    return;
  }
  counter.control_bits = value & 0x3F;
  counter.access = access;
  counter.mode = ModeOf(value);
  counter.bcd = (value & 1) != 0;
  counter.output = counter.mode != 0;
  counter.null_count = true;
  counter.phase = Phase::WaitingForCount;
  // Half-finished byte pairs and old latches are dropped, so in two-byte access the next write and
  // the next read begin with the low byte.
  counter.pending_lsb.reset();
  counter.read_msb_next = false;
  counter.latched_count.reset();
  counter.latched_status.reset();
}

void Pit8254::WriteCount(Counter& counter, uint8_t value) {
  switch (counter.access) {
    case kAccessLsb: return CountComplete(counter, CountFromRegister(value, counter.bcd));
    case kAccessMsb: return CountComplete(counter, CountFromRegister(static_cast<uint16_t>(value << 8), counter.bcd));
    case kAccessLsbThenMsb:
      if (!counter.pending_lsb) {
        counter.pending_lsb = value;
        // In mode 0 the first byte stops the count and drops the output at once.
        if (counter.mode == 0) {
          counter.output = false;
          if (counter.phase == Phase::Counting) counter.phase = Phase::WaitingForCount;
        }
        return;
      }
      {
        // 0xA9 then 0x04 gives 0x04A9, a binary count of 1,193.
        uint16_t reg = static_cast<uint16_t>(value << 8 | *counter.pending_lsb);
        counter.pending_lsb.reset();
        CountComplete(counter, CountFromRegister(reg, counter.bcd));
      }
      return;
    default: return;  // unprogrammed: the write is lost
  }
}

// Stores the count and decides by mode when it takes effect. Modes 0 and 4 restart on the next
// clock even while counting. null_count, which the status byte shows, stays set until the count is
// loaded.
void Pit8254::CountComplete(Counter& counter, uint32_t count) {
  counter.initial = count;
  counter.null_count = true;
  const bool counting = counter.phase == Phase::Counting;
  switch (counter.mode) {
    case 0:
      counter.output = false;
      counter.phase = Phase::LoadOnNextClock;
      break;
    case 4: counter.phase = Phase::LoadOnNextClock; break;
    case 1:
    case 5:
      // A new count waits for the next trigger.
      if (!counting) counter.phase = Phase::WaitingForTrigger;
      break;
    default:
      // Modes 2 and 3 take a new count at the end of the running period.
      if (!counting) counter.phase = Phase::LoadOnNextClock;
      break;
  }
}

// A latched status is returned before a latched count. In two-byte access the count latch is kept
// until the high byte is read, so both bytes belong to one moment; without a latch, each byte
// comes from the live count at its own read.
uint8_t Pit8254::ReadCounter(Counter& counter) {
  if (counter.latched_status) {
    uint8_t status = *counter.latched_status;
    counter.latched_status.reset();
    return status;
  }
  uint16_t count = counter.latched_count.value_or(CountAsRead(counter));
  uint8_t byte;
  bool done = true;
  switch (counter.access) {
    case kAccessLsb: byte = static_cast<uint8_t>(count); break;
    case kAccessMsb: byte = static_cast<uint8_t>(count >> 8); break;
    case kAccessLsbThenMsb:
      byte = static_cast<uint8_t>(counter.read_msb_next ? count >> 8 : count);
      done = counter.read_msb_next;
      counter.read_msb_next = !counter.read_msb_next;
      break;
    default: return 0xFF;
  }
  if (done) counter.latched_count.reset();
  return byte;
}

void Pit8254::SetGate(Counter& counter, bool gate) {
  const bool rising = gate && !counter.gate;
  const bool falling = !gate && counter.gate;
  // Stored even when no count is loaded, because Advance reads the level later.
  counter.gate = gate;
  const bool programmed = counter.phase != Phase::Unprogrammed && counter.phase != Phase::WaitingForCount;
  if (!programmed) return;
  switch (counter.mode) {
    case 1:
    case 5:
      if (rising) counter.phase = Phase::LoadOnNextClock;
      break;
    case 2:
    case 3:
      if (falling) counter.output = true;
      if (rising) counter.phase = Phase::LoadOnNextClock;
      break;
    // Modes 0 and 4 react to the level alone, which Advance checks.
    default: break;
  }
}

// Control word 0x36 with a high output and a count not yet loaded gives 0xF6.
uint8_t Pit8254::StatusByte(const Counter& counter) {
  return static_cast<uint8_t>((counter.output ? kStatusOutput : 0) | (counter.null_count ? kStatusNullCount : 0) |
                              counter.control_bits);
}

// In mode 3 the count falls by 2 per clock from an even start, so it is derived from the clocks
// spent in the half. A count of 5 reads 4, 2, 0 in the high half and 4, 2 in the low one.
uint16_t Pit8254::CountAsRead(const Counter& counter) {
  if (counter.mode != 3 || counter.phase != Phase::Counting) return RegisterFromCount(counter.element, counter.bcd);
  const uint32_t modulus = Modulus(counter.bcd);
  const uint64_t start = (counter.half_count == 0 ? modulus : counter.half_count) & ~1u;
  const uint64_t run = 2 * (HalfLength(counter, counter.high_half) - counter.half_left);
  return RegisterFromCount(static_cast<uint32_t>((start - std::min(start, run)) % modulus), counter.bcd);
}

}  // namespace sim
