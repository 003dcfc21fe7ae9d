/*
 * Reads the controller's vendor ID, its BAR and eight registers behind that BAR, once before the
 * driver starts and once after, and compares the two snapshots. The comparison is made only if the
 * first snapshot found no controller.
 */
#include "spi_controller_checks.h"

namespace fwtest {

namespace {

// Where run.sh's U-Boot lays q35's enhanced configuration window, as the driver expects it.
constexpr UINTN kSpiFunction = 0xE0000000 + (31 << 15) + (5 << 12);
// A configuration read of an absent PCI function returns all ones, so its vendor ID is 0xFFFF.
constexpr UINT16 kNoFunction = 0xFFFF;
constexpr UINT32 kBarAddressMask = 0xFFFFF000;
constexpr UINTN kRegisterOffsets[8] = {0x50, 0x54, 0x58, 0x5C, 0x60, 0x64, 0xB4, 0xB8};

// Volatile makes each call a real read, so the second snapshot cannot reuse the first one's
// values.
UINT32 Read32(UINTN address) { return *reinterpret_cast<volatile const UINT32*>(address); }

}  // namespace

SpiControllerSnapshot TakeSpiControllerSnapshot() {
  SpiControllerSnapshot snapshot{};
  snapshot.vendor_id = static_cast<UINT16>(Read32(kSpiFunction));
  snapshot.bar = Read32(kSpiFunction + 0x10);
  // An all-ones BAR masks to 0xFFFFF000, so the first register is read at 0xFFFFF050.
  for (UINTN i = 0; i < 8; ++i) snapshot.registers[i] = Read32((snapshot.bar & kBarAddressMask) + kRegisterOffsets[i]);
  return snapshot;
}

void CheckSpiControllerUntouched(Report& report, const SpiControllerSnapshot& before) {
  if (before.vendor_id != kNoFunction) {
    report.Note(Text("an SPI controller answers at 0/31/5 (vendor ").AddHex(before.vendor_id).Add("): not checked"));
    return;
  }
  report.Note(Text("no SPI controller at 0/31/5; its BAR reads ").AddHex(before.bar));
  SpiControllerSnapshot after = TakeSpiControllerSnapshot();
  bool same = after.vendor_id == before.vendor_id && after.bar == before.bar;
  Text changed;
  for (UINTN i = 0; i < 8; ++i) {
    // Differences are collected rather than stopping at the first, so a failure names each changed
    // offset.
    if (after.registers[i] == before.registers[i]) continue;
    same = false;
    changed.Add("offset ")
        .AddHex(kRegisterOffsets[i])
        .Add(" ")
        .AddHex(before.registers[i])
        .Add(" -> ")
        .AddHex(after.registers[i])
        .Add("; ");
  }
  report.Check(Text("without an SPI controller nothing behind its all-ones BAR changed"), same, changed);
}

}  // namespace fwtest
