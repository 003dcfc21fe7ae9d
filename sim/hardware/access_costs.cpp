#include "sim/hardware/access_costs.h"

namespace sim {

namespace {

// The table is indexed by its costs, so each row must sit at its cost's place.
constexpr bool RowsInCostOrder() {
  for (size_t i = 0; i < std::size(kCostTable); ++i)
    if (static_cast<size_t>(kCostTable[i].cost) != i) return false;
  return true;
}
static_assert(RowsInCostOrder());

constexpr unsigned kBitsPerByte = 8;
constexpr unsigned kOpcodeClocks = 8;
constexpr unsigned kDataRegisterBytes = 4;
constexpr uint64_t kNanosecondsPerSecond = 1'000'000'000;
constexpr uint64_t kBytesPerMegabyte = 1'000'000;

uint64_t CeilDiv(uint64_t dividend, uint64_t divisor) { return (dividend + divisor - 1) / divisor; }

}  // namespace

AccessCosts::AccessCosts() {
  for (const CostRow& row : kCostTable) Set(row.cost, row.default_value);
}

AccessCosts AccessCosts::Uncharged() {
  AccessCosts costs;
  for (Cost access : {Cost::PortAccessNs, Cost::MmioReadNs, Cost::MmioWriteNs}) costs.Set(access, 0);
  return costs;
}

uint64_t SpiCycleNs(const AccessCosts& costs, unsigned address_bytes, unsigned dummy_clocks, unsigned data_bytes) {
  const uint64_t clocks =
      kOpcodeClocks + uint64_t{kBitsPerByte} * address_bytes + dummy_clocks + uint64_t{kBitsPerByte} * data_bytes;
  const uint64_t wire_ns = CeilDiv(clocks * kNanosecondsPerSecond, costs[Cost::SpiClockHz]);
  // Address, control, and the status cleared afterwards; the status read, then the data.
  const uint64_t writes = 3;
  const uint64_t reads = 1 + CeilDiv(data_bytes, kDataRegisterBytes);
  return wire_ns + writes * costs[Cost::MmioWriteNs] + reads * costs[Cost::MmioReadNs];
}

uint64_t HashNs(const AccessCosts& costs, uint64_t bytes) {
  const uint64_t bytes_per_second = costs[Cost::HashMegabytesPerSecond] * kBytesPerMegabyte;
  const unsigned __int128 scaled = static_cast<unsigned __int128>(bytes) * kNanosecondsPerSecond;
  return static_cast<uint64_t>((scaled + bytes_per_second - 1) / bytes_per_second);
}

}  // namespace sim
