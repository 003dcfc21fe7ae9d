// PCI Express enhanced configuration space: the memory-mapped window in which function
// (bus, device, function) has its 4 KiB at base + (bus << 20 | device << 15 | function << 12).
// Functions the board adds answer with their configuration bytes; every other function reads
// as all ones, as an absent function does, and ignores writes. Writes to a present function
// change its bytes, except for the read-only identification (vendor and device ID, revision,
// class code).
#pragma once

#include <array>
#include <cstdint>
#include <map>

#include "shared_values.h"
#include "sim/hardware/bus.h"

namespace sim {

class PcieConfigSpace {
 public:
  static constexpr uint64_t kDefaultBase = shared_values::PcieBaseAddress.address;
  static constexpr unsigned kBuses = 256;
  static constexpr uint64_t kFunctionBytes = 0x1000;

  using Function = std::array<uint8_t, kFunctionBytes>;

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

  // Adds a function with the given configuration bytes (vendor and device ID at offset 0).
  Function& AddFunction(Address at, const Function& bytes);
  // The bytes of a present function, for set-up and inspection; null when absent.
  Function* FunctionAt(Address at);

 private:
  uint64_t Read(uint64_t offset, unsigned width);
  void Write(uint64_t offset, unsigned width, uint64_t value);

  uint64_t base_;
  std::map<Address, Function> functions_;
};

}  // namespace sim
