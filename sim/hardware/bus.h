// The simulated machine's hardware bus: I/O ports, memory-mapped registers, the interrupt flag
// and the time-stamp counter. The driver's hardware backend (platform/hardware_backend.h)
// lands here on the host. Device models claim port and address ranges; accesses nobody claims
// behave as on a PC (reads float to all ones, writes vanish) and every access is recorded.
#pragma once

#include <cstdint>
#include <functional>

#include "sim/effects.h"

namespace sim {

class HardwareBus {
 public:
  // A device model's view of its range: offsets are relative to the range's first port or address.
  struct Handler {
    std::function<uint64_t(uint64_t offset, unsigned width_bytes)> read;
    std::function<void(uint64_t offset, unsigned width_bytes, uint64_t value)> write;
  };

  explicit HardwareBus(EffectsLog& effects);
  ~HardwareBus();
  HardwareBus(const HardwareBus&) = delete;
  HardwareBus& operator=(const HardwareBus&) = delete;

  // The bus the driver's backend currently talks to (the most recently constructed live one).
  static HardwareBus& Current();

  void ClaimPorts(uint16_t first, uint16_t count, Handler handler);
  void ClaimMmio(uint64_t first, uint64_t size, Handler handler);

  uint64_t PortRead(uint16_t port, unsigned width_bytes);
  void PortWrite(uint16_t port, unsigned width_bytes, uint64_t value);
  uint64_t MmioRead(uint64_t address, unsigned width_bytes);
  void MmioWrite(uint64_t address, unsigned width_bytes, uint64_t value);

  bool InterruptsEnabled() const { return interrupts_enabled_; }
  void SetInterruptsEnabled(bool enabled);

  // The time-stamp counter advances with the simulated clock at this rate.
  void SetTscHz(uint64_t hz) { tsc_hz_ = hz; }
  uint64_t TscHz() const { return tsc_hz_; }
  uint64_t TscRead() const;
  uint64_t NowNanoseconds() const { return now_ns_; }
  void AdvanceNanoseconds(uint64_t ns) { now_ns_ += ns; }

 private:
  // ... implementation-defined members
};

}  // namespace sim
