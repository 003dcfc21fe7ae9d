// The hardware primitives: one access each, at the address and width named.
#include "lib/hardware_access.h"

#include <gtest/gtest.h>

#include "tests/lib/driver_fixture.h"

namespace {

class HardwareAccessTest : public DriverTest {
 protected:
  // The texts keep the order of the effect log, so comparing the whole vector also fails on an
  // extra, missing or reordered access, not just on a wrong value.
  std::vector<std::string> Texts(sim::EffectKind kind) {
    std::vector<std::string> texts;
    for (const sim::Effect& effect : firmware_.Effects().OfKind(kind)) texts.push_back(effect.text);
    return texts;
  }
  // The SPI controller at 0/31/5 with BAR0 0xFE010000.
  void AddFunction() {
    // Registers are little-endian: bytes 0 and 1 read as the 16-bit value 0x8086, and bytes 0x10
    // to 0x13 (00 00 01 FE) as 0xFE010000. The rest stay zero.
    sim::PcieConfigSpace::Function bytes{};
    bytes[0] = 0x86;
    bytes[1] = 0x80;
    bytes[0x10] = 0x00;
    bytes[0x11] = 0x00;
    bytes[0x12] = 0x01;
    bytes[0x13] = 0xFE;
    firmware_.PciExpress().AddFunction({0, 31, 5}, bytes);
    // Drops what the setup logged, so that the tests see their own accesses alone.
    firmware_.Effects().Clear();
  }
};

TEST_F(HardwareAccessTest, ConfigurationAddressesLieInTheWindowAtItsBase) {
  sim::PcieConfigSpace::Function bridge{};  // IDs 0x1234, 0x5678 on bus 0x12
  bridge[0] = 0x34;
  bridge[1] = 0x12;
  bridge[2] = 0x78;
  bridge[3] = 0x56;
  firmware_.PciExpress().AddFunction({0x12, 3, 1}, bridge);
  AddFunction();
  EXPECT_EQ(pcm::PcieFunctionBase(0, 31, 5), 0xE00FD000u);
  EXPECT_EQ(pcm::PcieFunctionBase(255, 31, 7), 0xEFFFF000u);
  EXPECT_EQ(pcm::PcieRead32(0x000FD010), 0xFE010000u);
  EXPECT_EQ(pcm::PcieRead32(0x000FC020), 0xFFFFFFFFu);  // 0/31/4 is absent
  EXPECT_EQ(pcm::PcieRead32(0x01219000), 0x56781234u);  // the bus bits reach the address too
  EXPECT_EQ(Texts(sim::EffectKind::MmioRead),
            (std::vector<std::string>{"mmio 0xE00FD010 32-bit 0xFE010000", "mmio 0xE00FC020 32-bit 0xFFFFFFFF",
                                      "mmio 0xE1219000 32-bit 0x56781234"}));
}

TEST_F(HardwareAccessTest, MemoryMappedAccessesHaveTheirWidth) {
  AddFunction();
  UINTN base = pcm::PcieFunctionBase(0, 31, 5);
  EXPECT_EQ(pcm::MmRead16(base), 0x8086u);
  EXPECT_EQ(pcm::MmWrite32(base + 0x40, 0x11223344), 0x11223344u);
  EXPECT_EQ(pcm::MmRead32(base + 0x40), 0x11223344u);
  EXPECT_EQ(pcm::MmAndOr32(base + 0x40, 0xFFFFFFFF, 0), 0x11223344u);  // rewrites what it read
  // The AND comes before the OR: 0x11223344 & 0xFFFF00FF is 0x11220044, and | 0x5500 makes it
  // 0x11225544.
  EXPECT_EQ(pcm::MmAndOr32(base + 0x40, 0xFFFF00FF, 0x00005500), 0x11225544u);
  EXPECT_EQ(pcm::MmWrite8(base + 0x41, 0x66), 0x66);
  EXPECT_EQ(pcm::MmWrite8(base + 0x44, 0xAB), 0xABu);
  EXPECT_EQ(pcm::MmWrite16(base + 0x46, 0xCDEF), 0xCDEFu);
  EXPECT_EQ(pcm::MmWrite64(base + 0x48, 0x0102030405060708), 0x0102030405060708u);
  // Three 32-bit reads are expected at 0x40: one from MmRead32 and one from each MmAndOr32. The
  // writes answer their value without reading it back.
  EXPECT_EQ(Texts(sim::EffectKind::MmioRead),
            (std::vector<std::string>{"mmio 0xE00FD000 16-bit 0x8086", "mmio 0xE00FD040 32-bit 0x11223344",
                                      "mmio 0xE00FD040 32-bit 0x11223344", "mmio 0xE00FD040 32-bit 0x11223344"}));
  EXPECT_EQ(Texts(sim::EffectKind::MmioWritten),
            (std::vector<std::string>{"mmio 0xE00FD040 32-bit 0x11223344", "mmio 0xE00FD040 32-bit 0x11223344",
                                      "mmio 0xE00FD040 32-bit 0x11225544", "mmio 0xE00FD041 8-bit 0x66",
                                      "mmio 0xE00FD044 8-bit 0xAB", "mmio 0xE00FD046 16-bit 0xCDEF",
                                      "mmio 0xE00FD048 64-bit 0x0102030405060708"}));
}

TEST_F(HardwareAccessTest, PortsAndTheInterruptFlag) {
  firmware_.Effects().Clear();
  EXPECT_EQ(pcm::PortWrite8(0x80, 0x41), 0x41);
  EXPECT_EQ(pcm::PortWrite16(0x80, 0x1234), 0x1234);
  EXPECT_EQ(pcm::PortRead8(0x61) & 0x0F, 0);
  EXPECT_TRUE(pcm::IrqEnabled());
  // 0x200 is bit 9 of the x86 flags register, the interrupt enable flag.
  EXPECT_EQ(pcm::ReadFlags16() & 0x200, 0x200);
  pcm::IrqDisable();
  EXPECT_FALSE(pcm::IrqEnabled());
  EXPECT_EQ(pcm::ReadFlags() & 0x200, 0u);
  pcm::IrqEnable();
  EXPECT_EQ(Texts(sim::EffectKind::PortWritten),
            (std::vector<std::string>{"port 0x0080 8-bit 0x41", "port 0x0080 16-bit 0x1234"}));
  EXPECT_EQ(Texts(sim::EffectKind::InterruptFlagChanged), (std::vector<std::string>{"disabled", "enabled"}));
}

TEST_F(HardwareAccessTest, TheCounterFollowsTheClock) {
  UINT64 before = pcm::ReadTsc();
  firmware_.BootServices()->Stall(1000);
  // Stall counts in microseconds, so the simulated counter runs at 2500 ticks for each one: 1000 *
  // 2500 = 2,500,000.
  EXPECT_EQ(pcm::ReadTsc() - before, 2'500'000u);
}

}  // namespace
