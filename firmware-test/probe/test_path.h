// Device paths the probe gives its test controllers and expects back in the console variables.
// The probe builds them node by node itself rather than with the driver's device path library,
// so that a mistake there cannot hide in the expected values.
#pragma once

#include "platform/protocols/device_path.h"

namespace fwtest {

// End is zero, so that a zero-filled array of nodes ends where its listed nodes end.
enum class NodeKind : UINT8 { End, Pci, Acpi, Usb, Uart, AcpiAdr, VendorHardware };

// One node of a test path: the kind and up to two numbers (PCI device and function, USB port
// and interface, ACPI HID and UID, ...), in the order the text form of the node names them.
struct PathNode {
  NodeKind kind = NodeKind::End;
  UINT32 first = 0;
  UINT32 second = 0;
};

class TestPath {
 public:
  constexpr TestPath() = default;

  // Appends the nodes of the array up to its first End node.
  template <UINTN N>
  TestPath& Append(const PathNode (&nodes)[N]) {
    for (const PathNode& node : nodes) {
      if (node.kind == NodeKind::End) break;
      Append(node);
    }
    return *this;
  }
  TestPath& Append(const PathNode& node);
  // Appends every node of a path up to its end-of-entire-path node.
  TestPath& Append(const EFI_DEVICE_PATH_PROTOCOL* path);
  TestPath& AppendFilePath(const CHAR16* name);
  // Appends another path as a new instance, behind an end-of-instance node unless this path
  // is still empty.
  TestPath& AppendInstance(const TestPath& instance);

  const EFI_DEVICE_PATH_PROTOCOL* Get() const { return reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(bytes_); }
  EFI_DEVICE_PATH_PROTOCOL* Get() { return reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL*>(bytes_); }
  // Bytes including the final end node.
  UINTN Size() const { return length_ + END_DEVICE_PATH_LENGTH; }
  bool Empty() const { return length_ == 0; }
  // True when a node did not fit; such a path must not be used.
  bool Overflowed() const { return overflowed_; }
  // The whole path, end node included, is these bytes.
  bool SameBytes(const void* data, UINTN size) const;
  // The path's nodes, without the end node, are these bytes: matches one instance of a list.
  bool SameNodes(const void* nodes, UINTN length) const;

 private:
  static constexpr UINTN kCapacity = 512;

  void AppendRaw(const void* bytes, UINTN length);
  void Terminate();

  // Always terminated: an end-of-entire-path node follows the nodes appended so far.
  UINT8 bytes_[kCapacity + END_DEVICE_PATH_LENGTH] = {END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE,
                                                      END_DEVICE_PATH_LENGTH, 0};
  UINTN length_ = 0;
  bool overflowed_ = false;
};

constexpr PathNode Pci(UINT32 device, UINT32 function) { return {NodeKind::Pci, device, function}; }
constexpr PathNode Acpi(UINT16 pnp, UINT32 uid) { return {NodeKind::Acpi, EISA_PNP_ID(pnp), uid}; }
constexpr PathNode PciRoot(UINT32 uid) { return Acpi(0x0A03, uid); }
constexpr PathNode Usb(UINT32 port, UINT32 interface) { return {NodeKind::Usb, port, interface}; }
// 8 data bits, no parity, one stop bit.
constexpr PathNode Uart(UINT32 baud) { return {NodeKind::Uart, baud}; }
constexpr PathNode AcpiAdr(UINT32 adr) { return {NodeKind::AcpiAdr, adr}; }
// VenHw with the probe's own vendor GUID; the number tells instances apart.
constexpr PathNode ProbeVendorHardware(UINT32 instance) { return {NodeKind::VendorHardware, instance}; }

}  // namespace fwtest
