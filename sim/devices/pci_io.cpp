/*
 * Publishes a PCI I/O protocol whose function members, apart from GetLocation, are stubs generated
 * from their own types. GetLocation finds its model through the record around the protocol and
 * copies out the location given at construction. The record holds a pointer to the object, so the
 * object must stay where it was built.
 */
#include "sim/devices/pci_io.h"

#include "platform/status.h"
#include "shared_values.h"
#include "sim/devices/controller.h"

namespace sim {

namespace {

// One member that answers EFI_UNSUPPORTED for every PCI I/O function type.
template <class Function>
struct Unsupported;
// Matching on the function pointer type deduces the parameter list, so each stub has exactly the
// signature and calling convention of the member it fills.
template <class... Args>
struct Unsupported<EFI_STATUS(EFIAPI*)(Args...)> {
  [[nodiscard]] static EFI_STATUS EFIAPI Answer(Args...) { return EFI_UNSUPPORTED; }
};
template <class Function>
constexpr Function kUnsupported = &Unsupported<Function>::Answer;

}  // namespace

// The initializers are positional and must follow the member order of EFI_PCI_IO_PROTOCOL.
// Neighbours often share a type, so a swap would still compile. The closing 0 and nullptr say
// there is no option ROM image.
PciIo::PciIo(Firmware& firmware, EFI_HANDLE handle, PciLocation location)
    : record_{{
                  kUnsupported<EFI_PCI_IO_PROTOCOL_POLL_IO_MEM>,
                  kUnsupported<EFI_PCI_IO_PROTOCOL_POLL_IO_MEM>,
                  {kUnsupported<EFI_PCI_IO_PROTOCOL_IO_MEM>, kUnsupported<EFI_PCI_IO_PROTOCOL_IO_MEM>},
                  {kUnsupported<EFI_PCI_IO_PROTOCOL_IO_MEM>, kUnsupported<EFI_PCI_IO_PROTOCOL_IO_MEM>},
                  {kUnsupported<EFI_PCI_IO_PROTOCOL_CONFIG>, kUnsupported<EFI_PCI_IO_PROTOCOL_CONFIG>},
                  kUnsupported<EFI_PCI_IO_PROTOCOL_COPY_MEM>,
                  kUnsupported<EFI_PCI_IO_PROTOCOL_MAP>,
                  kUnsupported<EFI_PCI_IO_PROTOCOL_UNMAP>,
                  kUnsupported<EFI_PCI_IO_PROTOCOL_ALLOCATE_BUFFER>,
                  kUnsupported<EFI_PCI_IO_PROTOCOL_FREE_BUFFER>,
                  kUnsupported<EFI_PCI_IO_PROTOCOL_FLUSH>,
                  &PciIo::GetLocation,
                  kUnsupported<EFI_PCI_IO_PROTOCOL_ATTRIBUTES>,
                  kUnsupported<EFI_PCI_IO_PROTOCOL_GET_BAR_ATTRIBUTES>,
                  kUnsupported<EFI_PCI_IO_PROTOCOL_SET_BAR_ATTRIBUTES>,
                  0,
                  nullptr,
              },
              this},
      location_(location) {
  InstallModelProtocol(firmware, handle, shared_values::EFI_PCI_IO_PROTOCOL_GUID, Protocol());
}

EFI_STATUS EFIAPI PciIo::GetLocation(EFI_PCI_IO_PROTOCOL* This, UINTN* SegmentNumber, UINTN* BusNumber,
                                     UINTN* DeviceNumber, UINTN* FunctionNumber) {
  // All four pointers are checked before the first write, so a refused call leaves the caller's
  // variables untouched.
  if (SegmentNumber == nullptr || BusNumber == nullptr || DeviceNumber == nullptr || FunctionNumber == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  // The cast holds because `protocol` is the first member of Record and so shares its address.
  const PciLocation& location = reinterpret_cast<Record*>(This)->model->location_;
  *SegmentNumber = location.segment;
  *BusNumber = location.bus;
  *DeviceNumber = location.device;
  *FunctionNumber = location.function;
  return EFI_SUCCESS;
}

}  // namespace sim
