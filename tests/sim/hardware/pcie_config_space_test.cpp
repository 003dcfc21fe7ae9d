// PCI Express configuration space as PCI defines a type 0 header to behave: which registers
// software may write, the status bits a one clears, and base address registers that answer
// all ones written with the size they decode.
#include "sim/hardware/pcie_config_space.h"

#include <gmock/gmock.h>

#include "sim/core/set_up_error.h"

namespace sim {
namespace {

using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

constexpr PcieConfigSpace::Address kAt = {0, 3, 0};

void Put(PcieConfigSpace::Function& bytes, size_t at, uint64_t value, unsigned width) {
  for (unsigned i = 0; i < width; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// A function with every register of its header set, a 4 KiB memory BAR0, a 64-bit 1 MiB BAR2-3,
// a 32-byte I/O BAR4 and no BAR1 or BAR5.
PcieConfigSpace::Function Header() {
  PcieConfigSpace::Function bytes{};
  Put(bytes, 0x00, 0x12348086, 4);
  Put(bytes, 0x04, 0x8010'0000, 4);  // status: detected parity error, capabilities list
  Put(bytes, 0x08, 0x0C800001, 4);
  Put(bytes, 0x0C, 0x00000010, 4);  // header type 0
  Put(bytes, 0x10, 0xFE010000, 4);
  Put(bytes, 0x18, 0xC0000004, 4);  // 64-bit memory
  Put(bytes, 0x1C, 0x00000001, 4);
  Put(bytes, 0x20, 0x00000F01, 4);  // I/O
  Put(bytes, 0x2C, 0x56781234, 4);
  Put(bytes, 0x34, 0x00000040, 4);
  Put(bytes, 0x3C, 0x0000010B, 4);  // interrupt pin A, line 11
  return bytes;
}

class PcieConfigSpaceTest : public ::testing::Test {
 protected:
  void SetUp() override { pcie_.AddFunction(kAt, Header(), {0x1000, 0, 0x100000, 0, 0x20, 0}); }
  uint64_t Read(uint64_t reg, unsigned width) { return bus_.MmioRead(At(reg), width); }
  void Write(uint64_t reg, unsigned width, uint64_t value) { bus_.MmioWrite(At(reg), width, value); }
  uint64_t At(uint64_t reg) const { return pcie_.Base() + PcieConfigSpace::Offset(kAt) + reg; }

  EffectsLog effects_;
  HardwareBus bus_{effects_};
  PcieConfigSpace pcie_{bus_};
};

TEST_F(PcieConfigSpaceTest, SoftwareWritesOnlyTheRegistersThatAreWritable) {
  const struct {
    const char* name;
    uint64_t reg;
    unsigned width;
    uint64_t written;
    uint64_t read;
  } cases[] = {
      {"identification", 0x00, 4, 0, 0x12348086},
      {"command: its implemented bits", 0x04, 2, 0xFFFF, 0x0547},
      {"revision and class", 0x08, 4, 0, 0x0C800001},
      {"cache line size", 0x0C, 1, 0x20, 0x20},
      {"latency timer, header type and BIST", 0x0D, 2, 0xFFFF, 0x0000},
      {"subsystem IDs", 0x2C, 4, 0, 0x56781234},
      {"capabilities pointer", 0x34, 1, 0x80, 0x40},
      {"interrupt line", 0x3C, 1, 0x05, 0x05},
      {"interrupt pin", 0x3D, 1, 0x04, 0x01},
      {"device-specific registers", 0x40, 4, 0x11223344, 0x11223344},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Write(c.reg, c.width, c.written);
    EXPECT_EQ(Read(c.reg, c.width), c.read);
  }
}

// The status register's error bits are cleared by writing ones, so writing back what was read
// clears them; its other bits are read-only.
TEST_F(PcieConfigSpaceTest, StatusErrorBitsAreClearedByWritingOnes) {
  Write(0x06, 2, 0x0010);
  EXPECT_EQ(Read(0x06, 2), 0x8010u);
  Write(0x06, 2, 0x0000);
  EXPECT_EQ(Read(0x06, 2), 0x8010u);
  Write(0x04, 4, Read(0x04, 4));  // a read-modify-write of the command register
  EXPECT_EQ(Read(0x06, 2), 0x0010u);
}

// Writing all ones to a BAR reads back the bits it decodes: its size, with its type bits kept
// (an I/O BAR decodes 16 address bits); a BAR the function does not implement reads 0.
TEST_F(PcieConfigSpaceTest, BarsAnswerAllOnesWithTheirSize) {
  const struct {
    const char* name;
    uint64_t reg;
    uint64_t sized;
  } cases[] = {
      {"4 KiB memory", 0x10, 0xFFFFF000},
      {"none", 0x14, 0x00000000},
      {"64-bit memory, low half", 0x18, 0xFFF00004},
      {"64-bit memory, high half", 0x1C, 0xFFFFFFFF},
      {"32 bytes of I/O, at a 16-bit port", 0x20, 0x0000FFE1},
      {"none after I/O", 0x24, 0x00000000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const uint64_t base = Read(c.reg, 4);
    Write(c.reg, 4, 0xFFFFFFFF);
    EXPECT_EQ(Read(c.reg, 4), c.sized);
    Write(c.reg, 4, base);
    EXPECT_EQ(Read(c.reg, 4), c.reg == 0x14 || c.reg == 0x24 ? 0 : base);
  }
}

TEST(PcieConfigSpace, BarsAndHeadersItCannotModelAreSetUpMistakes) {
  const struct {
    const char* name;
    size_t reg;
    uint32_t value;
    std::array<uint64_t, 6> sizes;
    const char* message;
  } cases[] = {
      {"a size that is no power of two", 0x10, 0, {0x3000, 0, 0, 0, 0, 0}, "power of two"},
      {"a memory BAR below 16 bytes", 0x10, 0, {8, 0, 0, 0, 0, 0}, "power of two"},
      {"a 64-bit BAR in the last register", 0x24, 4, {0, 0, 0, 0, 0, 0x1000}, "64-bit"},
      {"a size for a 64-bit BAR's high half", 0x10, 4, {0x1000, 0x1000, 0, 0, 0, 0}, "high half"},
      {"a bridge's header", 0x0E, 1, {}, "header type"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EffectsLog effects;
    HardwareBus bus(effects);
    PcieConfigSpace pcie(bus);
    PcieConfigSpace::Function bytes{};
    Put(bytes, c.reg, c.value, 4);
    EXPECT_THAT([&] { pcie.AddFunction(kAt, bytes, c.sizes); }, ThrowsMessage<SetUpError>(HasSubstr(c.message)));
  }
}

}  // namespace
}  // namespace sim
