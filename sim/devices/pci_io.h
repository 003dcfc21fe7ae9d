// EFI_PCI_IO_PROTOCOL of a PCI function. Only GetLocation answers; the accesses, mappings and
// attributes answer EFI_UNSUPPORTED, since the models above it never touch the device.
#pragma once

#include "platform/protocols/pci_io.h"
#include "sim/core/firmware.h"

namespace sim {

struct PciLocation {
  UINTN segment;
  UINTN bus;
  UINTN device;
  UINTN function;
};

class PciIo {
 public:
  // Installs the protocol on `handle`.
  PciIo(Firmware& firmware, EFI_HANDLE handle, PciLocation location);
  PciIo(const PciIo&) = delete;
  PciIo& operator=(const PciIo&) = delete;

  EFI_PCI_IO_PROTOCOL* Protocol() { return &record_.protocol; }

 private:
  struct Record {
    EFI_PCI_IO_PROTOCOL protocol;
    PciIo* model;
  };

  [[nodiscard]] static EFI_STATUS EFIAPI GetLocation(EFI_PCI_IO_PROTOCOL* This, UINTN* SegmentNumber, UINTN* BusNumber,
                                                     UINTN* DeviceNumber, UINTN* FunctionNumber);

  Record record_;
  PciLocation location_;
};

}  // namespace sim
