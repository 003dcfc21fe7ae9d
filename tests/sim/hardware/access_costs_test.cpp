// What the simulated clock charges: each kind of hardware access at the cost in force, the SPI
// access module's commands by their cycles on the wire and the controller's registers, and the
// hash protocol at its rate.
#include "sim/hardware/access_costs.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/protocols/hash.h"
#include "sim/hardware/flash_image_memory.h"
#include "sim/hardware/spi_controller.h"
#include "sim/modules/hash_service.h"
#include "sim/modules/spi_access.h"
#include "tests/sim/firmware_fixture.h"

namespace sim_test {
namespace {

using sim::AccessCosts;
using sim::Cost;

// Costs whose products cannot be told apart by accident: a wrong count shows in the sum.
AccessCosts DistinctCosts() {
  AccessCosts costs;
  costs.Set(Cost::PortAccessNs, 1009);
  costs.Set(Cost::MmioReadNs, 307);
  costs.Set(Cost::MmioWriteNs, 101);
  return costs;
}

TEST(AccessCosts, TheDefaultsAreTheTablesAndABareBusChargesNoAccess) {
  const AccessCosts defaults;
  const AccessCosts uncharged = AccessCosts::Uncharged();
  for (const sim::CostRow& row : sim::kCostTable) {
    SCOPED_TRACE(std::string(row.key));
    EXPECT_EQ(defaults[row.cost], row.default_value);
    EXPECT_GE(row.default_value, row.min);
    EXPECT_LE(row.default_value, row.max);
    const bool access = row.cost == Cost::PortAccessNs || row.cost == Cost::MmioReadNs || row.cost == Cost::MmioWriteNs;
    EXPECT_EQ(uncharged[row.cost], access ? 0 : row.default_value);
  }
}

// Clocks: 8 for the opcode, 8 for each address and data byte, the dummy clocks; registers: three
// writes (address, control, status cleared), the status read and a read for each doubleword.
TEST(AccessCosts, AnSpiCycleIsItsClocksOnTheWireAndTheControllersRegisters) {
  struct Case {
    const char* what;
    uint64_t spi_clock_hz;
    unsigned address_bytes, dummy_clocks, data_bytes;
    uint64_t wire_ns;  // the clocks at the rate, rounded up
    uint64_t reads;
  };
  const Case kCases[] = {
      {"Read JEDEC ID, three bytes", 20'000'000, 0, 0, 3, 32 * 50, 2},
      {"Read SFDP, a 16-byte header", 20'000'000, 3, 8, 16, 168 * 50, 5},
      {"Read SFDP, a whole cycle's 64 bytes", 50'000'000, 3, 8, 64, 552 * 20, 17},
      {"a clock that does not divide a second", 33'000'000, 0, 0, 3, 970, 2},  // 969.69... ns
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    AccessCosts costs = DistinctCosts();
    costs.Set(Cost::SpiClockHz, c.spi_clock_hz);
    EXPECT_EQ(sim::SpiCycleNs(costs, c.address_bytes, c.dummy_clocks, c.data_bytes),
              c.wire_ns + 3 * 101 + c.reads * 307);
  }
}

TEST(AccessCosts, AHashTakesItsBytesAtTheRateRoundedUp) {
  AccessCosts costs;
  EXPECT_EQ(sim::HashNs(costs, 1 << 20), 5'242'880u);  // 1 MiB at 200 MB/s
  costs.Set(Cost::HashMegabytesPerSecond, 3);
  EXPECT_EQ(sim::HashNs(costs, 1), 334u);  // 333.3... ns
  EXPECT_EQ(sim::HashNs(costs, 3'000'000), 1'000'000'000u);
}

TEST_F(FirmwareTest, EachAccessTheBusDecodesTakesItsCost) {
  sim::HardwareBus& bus = firmware_.Hardware();
  EXPECT_EQ(bus.Costs()[Cost::PortAccessNs], 1000u) << "the firmware's bus charges the table's defaults";
  bus.SetCosts(DistinctCosts());
  struct Case {
    const char* what;
    void (*access)(sim::HardwareBus&);
    uint64_t ns;
  };
  const Case kCases[] = {
      {"port read", [](sim::HardwareBus& b) { static_cast<void>(b.PortRead(0x80, 1)); }, 1009},
      {"port write", [](sim::HardwareBus& b) { b.PortWrite(0x80, 2, 0x41); }, 1009},
      {"MMIO read", [](sim::HardwareBus& b) { static_cast<void>(b.MmioRead(0xE0000000, 4)); }, 307},
      {"MMIO write", [](sim::HardwareBus& b) { b.MmioWrite(0xFE200000, 8, 0); }, 101},
      {"an access of no bus width", [](sim::HardwareBus& b) { static_cast<void>(b.MmioRead(0xE0000000, 3)); }, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const uint64_t before = bus.NowNanoseconds();
    c.access(bus);
    EXPECT_EQ(bus.NowNanoseconds() - before, c.ns);
  }
  ForgiveFaults();  // the access of no bus width
}

TEST_F(FirmwareTest, TheHashProtocolRunsTheClockForWhatItDigestsOnly) {
  sim::HashService service;
  ASSERT_STATUS(EFI_SUCCESS, service.Install(firmware_));
  EFI_HASH_PROTOCOL* hash = service.Protocol();
  EFI_SHA256_HASH digest = {};
  EFI_HASH_OUTPUT output;
  output.Sha256Hash = &digest;
  const sim::FlashImageMemory flash(sim::FlashImageMemory::kLowMemoryBase, std::vector<UINT8>(4096, 0x5A));
  const UINT8* message = flash.Bytes();
  sim::HardwareBus& bus = firmware_.Hardware();
  uint64_t before = bus.NowNanoseconds();
  ASSERT_STATUS(EFI_SUCCESS, hash->Hash(hash, &EFI_HASH_ALGORITHM_SHA256_GUID, FALSE, message, 4096, &output));
  EXPECT_EQ(bus.NowNanoseconds() - before, sim::HashNs(bus.Costs(), 4096));
  before = bus.NowNanoseconds();
  EXPECT_STATUS(EFI_INVALID_PARAMETER, hash->Hash(hash, &EFI_HASH_ALGORITHM_SHA256_GUID, FALSE, message, 0, &output));
  EXPECT_EQ(bus.NowNanoseconds(), before) << "a refused call digests nothing";
}

// A command longer than the controller's 64 data bytes takes a cycle for each part.
TEST_F(FirmwareTest, TheSpiAccessModuleRunsTheClockForEachCycleOfItsCommands) {
  sim::SpiController controller(firmware_.Hardware(), firmware_.PciExpress(), {});
  sim::SpiAccessModule module(controller);
  ASSERT_STATUS(EFI_SUCCESS, module.Install(firmware_));
  SPI_ACCESS_PROTOCOL* spi = module.Protocol();
  sim::HardwareBus& bus = firmware_.Hardware();
  const AccessCosts& costs = bus.Costs();
  struct Case {
    const char* what;
    EFI_STATUS (*command)(SPI_ACCESS_PROTOCOL*);
    uint64_t ns;
  };
  const Case kCases[] = {
      {"Read JEDEC ID",
       [](SPI_ACCESS_PROTOCOL* s) {
         UINT32 id = 0;
         return s->ReadJedecId(s, 0, 0, &id);
       },
       sim::SpiCycleNs(costs, 0, 0, 3)},
      {"Read JEDEC ID of one byte",
       [](SPI_ACCESS_PROTOCOL* s) {
         UINT32 id = 0;
         return s->ReadJedecId(s, 0, 1, &id);
       },
       sim::SpiCycleNs(costs, 0, 0, 1)},
      {"Read SFDP of 100 bytes",
       [](SPI_ACCESS_PROTOCOL* s) {
         UINT8 bytes[100] = {};
         return s->ReadSfdp(s, 0, 0, sizeof bytes, bytes);
       },
       sim::SpiCycleNs(costs, 3, 8, 64) + sim::SpiCycleNs(costs, 3, 8, 36)},
      {"a refused command",
       [](SPI_ACCESS_PROTOCOL* s) {
         UINT32 id = 0;
         return s->ReadJedecId(s, 0, 5, &id);
       },
       0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const uint64_t before = bus.NowNanoseconds();
    static_cast<void>(c.command(spi));
    EXPECT_EQ(bus.NowNanoseconds() - before, c.ns);
  }
}

}  // namespace
}  // namespace sim_test
