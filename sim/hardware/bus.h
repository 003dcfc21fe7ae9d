// The simulated machine's hardware bus: I/O ports, memory-mapped registers, the interrupt flag
// and the time-stamp counter. The driver's hardware backend (platform/hardware_backend.h)
// lands here on the host. Device models claim port and address ranges; accesses nobody claims
// behave as on a PC (reads float to all ones, writes vanish) and every access is recorded. A
// memory-mapped access that neither a device nor the memory the board places (placed_memory.h)
// claims is a fault besides, as firmware that checks its accesses would find it: such a load or
// store reaches nothing a driver could mean.
//
// Effects, all numbers in hex:
//   PortRead / PortWritten     "port 0x0080 16-bit 0x0041"
//   MmioRead / MmioWritten     "mmio 0xE00FC020 32-bit 0x12345678"
//   InterruptFlagChanged       "disabled" / "enabled", once per cli or sti
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "sim/core/effects.h"
#include "sim/hardware/access_costs.h"

namespace sim {

class HardwareBus {
 public:
  // A device model's view of its range: offsets are relative to the range's first port or address.
  // An access belongs to the range that holds its first byte and reaches the handler whole,
  // whatever its width. A missing read function reads as all ones; a missing write drops.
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

  // A range that is empty, wraps around, or overlaps one claimed before is a mistake in the
  // simulation's set-up: SetUpError, with a message naming both ranges.
  void ClaimPorts(uint16_t first, uint16_t count, Handler handler);
  void ClaimMmio(uint64_t first, uint64_t size, Handler handler);
  // A range that answers only where no claimed range does, as a chipset decodes its BIOS window
  // subtractively: claimed ranges may lie over it and take their accesses. It must not overlap
  // another such range.
  void ClaimMmioBeneath(uint64_t first, uint64_t size, Handler handler);

  // Widths are 1, 2, 4 or 8 bytes; values are cut to the width. An access of another width is
  // no bus cycle and reaches no device: it is a fault, a read of it floats to all ones.
  uint64_t PortRead(uint16_t port, unsigned width_bytes);
  void PortWrite(uint16_t port, unsigned width_bytes, uint64_t value);
  uint64_t MmioRead(uint64_t address, unsigned width_bytes);
  void MmioWrite(uint64_t address, unsigned width_bytes, uint64_t value);

  bool InterruptsEnabled() const { return interrupts_enabled_; }
  void SetInterruptsEnabled(bool enabled);
  // Called after every enable, so that an interrupt held off meanwhile can be taken then.
  void OnInterruptsEnabled(std::function<void()> listener) { on_interrupts_enabled_ = std::move(listener); }
  // Where the bus's faults go (the firmware's list); without a listener, a Fault effect.
  void OnFault(std::function<void(std::string)> listener) { on_fault_ = std::move(listener); }

  // What each access takes on the simulated clock (access_costs.h), so that a loop polling a
  // port or a register sees time pass; uncharged unless set, the firmware sets the table's
  // defaults. An access is charged before the device answers, at the end of its cycle.
  void SetCosts(const AccessCosts& costs) { costs_ = costs; }
  const AccessCosts& Costs() const { return costs_; }

  // The time-stamp counter advances with the simulated clock at this rate.
  void SetTscHz(uint64_t hz) { tsc_hz_ = hz; }
  uint64_t TscHz() const { return tsc_hz_; }
  uint64_t TscRead() const;
  uint64_t NowNanoseconds() const { return now_ns_; }
  void AdvanceNanoseconds(uint64_t ns) { now_ns_ += ns; }

 private:
  // One address space, ports or memory: claimed ranges kept sorted by their first address.
  class Space {
   public:
    explicit Space(const char* name) : name_(name) {}
    // A range of the space's claims, or of those beneath them.
    enum class Layer { Claimed, Beneath };
    void Claim(uint64_t first, uint64_t size, Handler handler, Layer layer = Layer::Claimed);
    uint64_t Read(uint64_t address, unsigned width_bytes) const;
    void Write(uint64_t address, unsigned width_bytes, uint64_t value) const;  // value already cut to width
    bool Claims(uint64_t address) const;

   private:
    struct Range {
      uint64_t first;
      uint64_t last;  // inclusive, so that a range may end at the top of the space
      Handler handler;
    };
    static bool StartsBefore(uint64_t address, const Range& range);
    static const Range* FindIn(const std::vector<Range>& ranges, uint64_t address);
    const Range* Find(uint64_t address) const;  // a claimed range, else one beneath

    const char* name_;
    std::vector<Range> ranges_;
    std::vector<Range> beneath_;
  };

  void Fault(std::string text);
  // Whether an access of the width is a bus cycle; else its fault is recorded.
  bool Decodes(const char* space, uint64_t address, unsigned width_bytes);
  // Records the fault of a memory-mapped access (a "load" or "store") that nothing claims.
  void RequireMmioClaimed(const char* access, uint64_t address, unsigned width_bytes);

  EffectsLog& effects_;
  Space ports_{"port"};
  Space mmio_{"mmio"};
  bool interrupts_enabled_ = true;
  std::function<void()> on_interrupts_enabled_;
  std::function<void(std::string)> on_fault_;
  uint64_t tsc_hz_ = 2'500'000'000;
  uint64_t now_ns_ = 0;
  AccessCosts costs_ = AccessCosts::Uncharged();
};

}  // namespace sim
