// PCI Express enhanced configuration space: the memory-mapped window in which function
// (bus, device, function) has its 4 KiB at base + (bus << 20 | device << 15 | function << 12).
// Functions the board adds answer with their configuration bytes; every other function reads
// as all ones, as an absent function does, and ignores writes.
//
// A present function has a type 0 header, whose registers software writes as PCI defines
// them: the command register's implemented bits (I/O, memory, bus master, parity error
// response, SERR#, interrupt disable), cache line size, interrupt line and the bits its BARs
// decode are writable; the status register's error bits are cleared by writing ones; every
// other header register is read-only. A BAR is sized by writing all ones: it reads back the
// bits it decodes, with its type bits (an I/O BAR decodes x86's 16 address bits); a BAR given
// no size is read-only as given. The registers after the header (0x40 on) are the function's
// own and keep what is written.
#pragma once

#include <array>
#include <cstdint>
#include <map>

#include "pcm_platform_settings.h"
#include "sim/hardware/bus.h"

namespace sim {

class PcieConfigSpace {
 public:
  static constexpr uint64_t kDefaultBase = platform_settings::kPcieBaseAddress;  // the platform's
  static constexpr unsigned kBuses = 256;
  static constexpr uint64_t kFunctionBytes = 0x1000;
  static constexpr uint64_t kFirstBar = 0x10;  // BARn at kFirstBar + 4 n
  static constexpr unsigned kBars = 6;

  using Function = std::array<uint8_t, kFunctionBytes>;
  // Bytes each BAR decodes, a power of two; 0 for a BAR not implemented. A 64-bit memory BAR's
  // size is given for its low half, and its high half has none.
  using BarSizes = std::array<uint64_t, kBars>;

  struct Address {
    uint8_t bus;
    uint8_t device;    // 0-31
    uint8_t function;  // 0-7
    auto operator<=>(const Address&) const = default;
  };

  // Claims the window of all 256 buses at `base`.
  PcieConfigSpace(HardwareBus& bus, uint64_t base);
  explicit PcieConfigSpace(HardwareBus& bus) : PcieConfigSpace(bus, kDefaultBase) {}
  PcieConfigSpace(const PcieConfigSpace&) = delete;
  PcieConfigSpace& operator=(const PcieConfigSpace&) = delete;

  uint64_t Base() const { return base_; }
  static uint64_t Offset(Address at) {
    return uint64_t{at.bus} << 20 | uint64_t{at.device} << 15 | uint64_t{at.function} << 12;
  }

  // Adds a function with the given configuration bytes (vendor and device ID at offset 0), a
  // type 0 header, whose BARs decode `bar_sizes` bytes (their types in the bytes' low bits).
  Function& AddFunction(Address at, const Function& bytes, const BarSizes& bar_sizes = {});
  // The bytes of a present function, for set-up and inspection (no write rules); null when absent.
  Function* FunctionAt(Address at);

 private:
  struct Present {
    Function bytes;
    Function writable;      // bits software writes
    Function clear_on_one;  // bits a one written clears
  };

  uint64_t Read(uint64_t offset, unsigned width);
  void Write(uint64_t offset, unsigned width, uint64_t value);

  uint64_t base_;
  std::map<Address, Present> functions_;
};

}  // namespace sim
