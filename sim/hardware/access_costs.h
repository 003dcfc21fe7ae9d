// What the simulated clock charges for the work hardware does, in one table: each cost with its
// board file key, its default and where the default comes from. The bus charges port and
// memory-mapped accesses, the SPI access module its flash commands and the hash protocol the
// bytes it digests; Stall and timer waits run the clock by the time they are asked for. Nothing
// else takes time on this clock: the firmware's own services and the CPU's instructions (a TSC
// read, cli, sti) are free, so that what the report adds up is what the hardware costs.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace sim {

enum class Cost : uint8_t {
  PortAccessNs,
  MmioReadNs,
  MmioWriteNs,
  SpiClockHz,
  HashMegabytesPerSecond,
};

struct CostRow {
  Cost cost;
  std::string_view key;    // in a board's [costs], and in the report
  std::string_view label;  // in the text report, before the value
  std::string_view unit;   // after it
  uint64_t default_value;
  uint64_t min;  // a board may give from `min` to `max`
  uint64_t max;
};

// The sources, in short (docs/board-files.md has them in full):
// - port access: a legacy device's I/O port (8254, CMOS, post code) sits on the LPC bus or its
//   eSPI successor. An I/O read or write is non-posted, so the CPU waits for the whole cycle: on
//   LPC at 33 MHz that is start, cycle type, address, turn-around, sync and data, about 13
//   clocks, plus the chipset's forwarding; the usual figure is 1 us, the reason a write to port
//   0x80 has long served as an I/O delay.
// - MMIO read: an uncached read of a chipset register (PCI Express configuration through ECAM,
//   the SPI controller's registers) is a non-posted request from the core through the system
//   agent to the PCH and back: a few hundred nanoseconds on PCH-based platforms.
// - MMIO write: uncached stores are posted; the core goes on once the store has left it, about
//   a third of a read's round trip (the trace hub's stores, a flash part's command cycles).
// - SPI clock: the PCH's SPI controller runs identification commands (Read JEDEC ID, Read SFDP)
//   at the clock the flash descriptor selects, 17 to 50 MHz across PCH families; 20 MHz is one
//   every serial flash part accepts for these commands. A command's clocks follow the JEDEC
//   serial flash command formats: 8 for the opcode, 8 a byte after it, and Read SFDP's 24-bit
//   address and 8 dummy clocks (JESD216).
// - hash rate: SHA-256 in portable C, as a firmware crypto library runs it without the CPU's
//   SHA extensions, takes about 15 cycles a byte: some 200 MB/s on a 3 GHz core.
inline constexpr CostRow kCostTable[] = {
    {Cost::PortAccessNs, "port_access_ns", "port access", "ns", 1000, 1, 1'000'000'000},
    {Cost::MmioReadNs, "mmio_read_ns", "MMIO read", "ns", 300, 1, 1'000'000'000},
    {Cost::MmioWriteNs, "mmio_write_ns", "MMIO write", "ns", 100, 1, 1'000'000'000},
    {Cost::SpiClockHz, "spi_clock_hz", "SPI clock", "Hz", 20'000'000, 1, 1'000'000'000},
    {Cost::HashMegabytesPerSecond, "hash_mb_per_second", "SHA-256", "MB/s", 200, 1, 1'000'000},
};

// The costs in force: the table's defaults until a board gives its own.
class AccessCosts {
 public:
  AccessCosts();
  // Port and memory-mapped accesses free (the rates as the table has them): a bare bus, on which
  // a device model's test counts the clock edges itself.
  static AccessCosts Uncharged();

  uint64_t operator[](Cost cost) const { return values_[static_cast<size_t>(cost)]; }
  void Set(Cost cost, uint64_t value) { values_[static_cast<size_t>(cost)] = value; }

 private:
  std::array<uint64_t, std::size(kCostTable)> values_;
};

// One cycle of the SPI controller's hardware sequencing, as the SPI access module runs it: it
// writes the flash address and the cycle's control, the command goes out on the wire (opcode,
// `address_bytes`, `dummy_clocks`, then `data_bytes` in), it reads the status once the cycle is
// done, reads the data registers a doubleword at a time and clears the status.
uint64_t SpiCycleNs(const AccessCosts& costs, unsigned address_bytes, unsigned dummy_clocks, unsigned data_bytes);
// The bytes a hardware sequencing cycle moves at most: the controller's 64 bytes of data registers.
inline constexpr unsigned kSpiCycleDataBytes = 64;

// Digesting `bytes` at the table's hash rate.
uint64_t HashNs(const AccessCosts& costs, uint64_t bytes);

}  // namespace sim
