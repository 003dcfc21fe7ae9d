/*
 * Reads a PCI Express function's vendor ID, its BAR and eight registers behind that BAR, and
 * compares two such readings. The caller takes the first snapshot and hands it to
 * CheckSpiControllerUntouched, which takes the second itself. The comparison is made just when the
 * vendor ID read as absent the first time.
 */
#include "spi_controller_checks.h"

#include "shared_values.h"

namespace fwtest {

namespace {

namespace sv = shared_values;

// Where run.sh's U-Boot lays q35's enhanced configuration window, as the driver expects it.
constexpr UINTN kSpiFunction = sv::PcieBaseAddress.address + (UINTN{sv::SpiController.bus} << 20) +
                               (UINTN{sv::SpiController.device} << 15) + (UINTN{sv::SpiController.function} << 12);
constexpr UINT16 kNoFunction = 0xFFFF;
constexpr UINT32 kBarAddressMask = sv::SpiBarMask;
// The BIOS region access, flash regions 0 to 4 and the descriptor control and data.
constexpr UINTN kRegisterOffsets[8] = {sv::SpiRegionAccess.offset,
                                       sv::SpiFlashRegion.offset,
                                       sv::SpiFlashRegion.offset + sv::SpiFlashRegion.stride,
                                       sv::SpiFlashRegion.offset + 2 * sv::SpiFlashRegion.stride,
                                       sv::SpiFlashRegion.offset + 3 * sv::SpiFlashRegion.stride,
                                       sv::SpiFlashRegion.offset + 4 * sv::SpiFlashRegion.stride,
                                       sv::SpiDescriptorControl.offset,
                                       sv::SpiDescriptorData.offset};

// Volatile makes the compiler perform each read, so the second snapshot cannot reuse values from
// the first.
UINT32 Read32(UINTN address) { return *reinterpret_cast<volatile const UINT32*>(address); }

}  // namespace

SpiControllerSnapshot TakeSpiControllerSnapshot() {
  SpiControllerSnapshot snapshot{};
  // The first configuration dword holds the vendor ID in its low half; the cast drops the device
  // ID above it.
  snapshot.vendor_id = static_cast<UINT16>(Read32(kSpiFunction));
  snapshot.bar = Read32(kSpiFunction + sv::SpiBar.offset);
  // The registers are read whether or not a controller answers, because the absent case is the one
  // compared later.
  for (UINTN i = 0; i < 8; ++i) snapshot.registers[i] = Read32((snapshot.bar & kBarAddressMask) + kRegisterOffsets[i]);
  return snapshot;
}

void CheckSpiControllerUntouched(Report& report, const SpiControllerSnapshot& before) {
  // A controller that answers leads to a note and no verdict, so it counts neither as passed nor
  // as failed.
  if (before.vendor_id != kNoFunction) {
    report.Note(Text("an SPI controller answers at 0/31/5 (vendor ").AddHex(before.vendor_id).Add("): not checked"));
    return;
  }
  report.Note(Text("no SPI controller at 0/31/5; its BAR reads ").AddHex(before.bar));
  SpiControllerSnapshot after = TakeSpiControllerSnapshot();
  bool same = after.vendor_id == before.vendor_id && after.bar == before.bar;
  Text changed;
  for (UINTN i = 0; i < 8; ++i) {
    // Registers that kept their value are skipped, so the failure detail names just the offsets
    // that differ, with both values.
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
