// The legacy 8254 programmable interval timer (ports 0x40-0x43) and the system control port
// 0x61 that gates its channel 2 and shows that channel's output, as the Intel 8254 data sheet
// and the PC's port B describe them. The counters run from the simulated clock: their input
// ticks at the 8254's 1.193182 MHz from time 0, and each access first brings every counter up
// to the bus's present time.
//
// Modelled: the six counting modes, binary and BCD counting, the LSB/MSB/LSB-then-MSB access
// modes, counter latch and read-back commands with status, null count, the gate (channel 2's
// from port 0x61, the others tied high) and each channel's output. Port 0x61 keeps bits 0-3 as
// written and reads bit 4 as the refresh toggle (every 15.085 us) and bit 5 as channel 2's
// output. In mode 3 the count reads as the even count of the running half period, counting
// down by two. A count written while counting in mode 2 or 3 is loaded at the end of the
// running period or half-cycle; null count shows until then.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "shared_values.h"
#include "sim/hardware/bus.h"

namespace sim {

class Pit8254 {
 public:
  static constexpr uint64_t kInputClockHz = 1'193'182;
  static constexpr uint16_t kCounterPorts = 0x40;  // counters 0-2 at 0x40-0x42, control word at 0x43
  static constexpr uint16_t kSystemControlPort = shared_values::SystemControlPort.port;

  struct Options {
    // 0 models a gated input clock (chipsets can switch it off): no counter ever moves.
    uint64_t input_clock_hz = kInputClockHz;
  };

  // Claims ports 0x40-0x43 and 0x61 on the bus.
  Pit8254(HardwareBus& bus, Options options);
  explicit Pit8254(HardwareBus& bus) : Pit8254(bus, Options{}) {}
  Pit8254(const Pit8254&) = delete;
  Pit8254& operator=(const Pit8254&) = delete;

  // Programs a counter as earlier firmware left it, without bus accesses: the control word's
  // counter field is ignored; a count follows when the access mode takes one.
  void Program(unsigned counter, uint8_t control_word, std::optional<uint16_t> count);
  // Port 0x61's writable bits (0-3), as earlier firmware left them.
  void SetSystemControl(uint8_t bits);
  void SetInputClockHz(uint64_t hz);

  // The counter's state now, as a read-back status (output, null count, control bits 5-0), its
  // counting element and its output.
  uint8_t Status(unsigned counter);
  uint16_t CountingElement(unsigned counter);
  bool Output(unsigned counter);
  uint8_t SystemControl() const { return system_control_; }
  // How many port accesses the timer and port 0x61 have answered: whether anyone timed against it.
  uint64_t BusAccesses() const { return bus_accesses_; }

 private:
  enum class Phase { Unprogrammed, WaitingForCount, WaitingForTrigger, LoadOnNextClock, Counting };

  struct Counter {
    uint8_t control_bits = 0;  // bits 5-0 of the last control word, as the status shows them
    uint8_t access = 0;        // 1 LSB, 2 MSB, 3 LSB then MSB; 0 before the first control word
    uint8_t mode = 0;
    bool bcd = false;
    uint32_t initial = 0;  // the count register as a number, 0 standing for the modulus
    uint32_t element = 0;  // the counting element as a number
    bool output = false;
    bool null_count = false;
    bool gate = true;
    Phase phase = Phase::Unprogrammed;
    bool terminal = false;    // modes 0, 1, 4, 5: terminal count reached since the load
    bool strobe = false;      // modes 4 and 5: the output is low for this one clock
    bool high_half = true;    // mode 3: the half of the period that runs
    uint64_t half_left = 0;   // mode 3: its clocks still to come
    uint32_t half_count = 0;  // mode 3: the count it was loaded from (a new one waits for its end)
    std::optional<uint8_t> pending_lsb;
    bool read_msb_next = false;
    std::optional<uint16_t> latched_count;
    std::optional<uint8_t> latched_status;
  };

  uint64_t Read(uint64_t offset);
  void Write(uint64_t offset, uint8_t value);
  uint8_t ReadSystemControl();
  void WriteSystemControl(uint8_t value);

  // Brings every counter up to the bus's present clock edge.
  void CatchUp();
  static void Advance(Counter& counter, uint64_t clocks);
  // Each runs at least one clock of `clocks` or up to the next change of the output.
  static void AdvanceOneShot(Counter& counter, uint64_t& clocks);
  static void AdvanceRateGenerator(Counter& counter, uint64_t& clocks);
  static void AdvanceSquareWave(Counter& counter, uint64_t& clocks);
  static void Load(Counter& counter);
  static void StartHalf(Counter& counter, bool high);
  static uint64_t HalfLength(const Counter& counter, bool high);

  void WriteControlWord(uint8_t value);
  void WriteCount(Counter& counter, uint8_t value);
  static void CountComplete(Counter& counter, uint32_t count);
  static uint8_t ReadCounter(Counter& counter);
  static void SetGate(Counter& counter, bool gate);
  static uint8_t StatusByte(const Counter& counter);
  static uint16_t CountAsRead(const Counter& counter);

  HardwareBus& bus_;
  uint64_t input_clock_hz_;
  // Input clock edges up to `clock_base_ns_` at earlier rates; at the present rate since then.
  uint64_t clock_base_ns_ = 0;
  uint64_t clock_base_edges_ = 0;
  uint64_t clock_edges_seen_ = 0;
  std::array<Counter, 3> counters_;
  uint8_t system_control_ = 0;
  uint64_t bus_accesses_ = 0;
};

}  // namespace sim
