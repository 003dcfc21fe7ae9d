/*
 * Builds device paths in a fixed buffer. The append methods fill in packed node records and pass
 * them to AppendRaw, which checks the room, copies the bytes and writes a new end node behind
 * them, so the path is terminated after each append. What does not fit is left out and sets a flag
 * that stays set, so callers can chain appends and test Overflowed once at the end.
 */
#include "test_path.h"

#include "lib/mem.h"

namespace fwtest {

namespace {

// The probe's vendor GUID; the node's instance number replaces its first field.
constexpr EFI_GUID kProbeVendorGuid = {0x6D1C5F42, 0x0B7E, 0x4B8A, {0x9C, 0x33, 0x5E, 0x21, 0xA4, 0x7D, 0x10, 0xC8}};

constexpr UINT8 kUartParityNone = 1;
constexpr UINT8 kUartOneStopBit = 1;

// The length is stored low byte first and may be unaligned, hence the bytes: 0x24, 0x01 gives
// 0x124.
UINTN NodeLength(const EFI_DEVICE_PATH_PROTOCOL* node) { return node->Length[0] | (node->Length[1] << 8); }

EFI_DEVICE_PATH_PROTOCOL Header(UINT8 type, UINT8 sub_type, UINTN length) {
  return {type, sub_type, {static_cast<UINT8>(length), static_cast<UINT8>(length >> 8)}};
}

// A node record of a fixed size, its header filled in.
template <typename Record>
Record Node(UINT8 type, UINT8 sub_type) {
  Record record = {};
  record.Header = Header(type, sub_type, sizeof(Record));
  return record;
}

}  // namespace

// The buffer has room for one end node beyond the capacity, so this fits even when the nodes fill
// it completely.
void TestPath::Terminate() {
  EFI_DEVICE_PATH_PROTOCOL end = Header(END_DEVICE_PATH_TYPE, END_ENTIRE_DEVICE_PATH_SUBTYPE, END_DEVICE_PATH_LENGTH);
  pcm::MemCopy(bytes_ + length_, &end, sizeof(end));
}

void TestPath::AppendRaw(const void* bytes, UINTN length) {
  // Since length_ never exceeds the capacity, the subtraction cannot wrap. With 500 bytes used, 12
  // more fit and 13 do not.
  if (length > kCapacity - length_) {
    overflowed_ = true;
    return;
  }
  pcm::MemCopy(bytes_ + length_, bytes, length);
  // Advancing by the nodes alone makes the next append overwrite the old end node.
  length_ += length;
  Terminate();
}

TestPath& TestPath::Append(const PathNode& node) {
  switch (node.kind) {
    case NodeKind::End: break;
    case NodeKind::Acpi: {
      auto acpi = Node<ACPI_HID_DEVICE_PATH>(ACPI_DEVICE_PATH, ACPI_DP);
      acpi.HID = node.first;
      acpi.UID = node.second;
      AppendRaw(&acpi, sizeof(acpi));
      break;
    }
    case NodeKind::Pci: {
      auto pci = Node<PCI_DEVICE_PATH>(HARDWARE_DEVICE_PATH, HW_PCI_DP);
      pci.Device = static_cast<UINT8>(node.first);
      pci.Function = static_cast<UINT8>(node.second);
      AppendRaw(&pci, sizeof(pci));
      break;
    }
    case NodeKind::Usb: {
      auto usb = Node<USB_DEVICE_PATH>(MESSAGING_DEVICE_PATH, MSG_USB_DP);
      usb.ParentPortNumber = static_cast<UINT8>(node.first);
      usb.InterfaceNumber = static_cast<UINT8>(node.second);
      AppendRaw(&usb, sizeof(usb));
      break;
    }
    case NodeKind::Uart: {
      auto uart = Node<UART_DEVICE_PATH>(MESSAGING_DEVICE_PATH, MSG_UART_DP);
      uart.BaudRate = node.first;
      uart.DataBits = 8;
      uart.Parity = kUartParityNone;
      uart.StopBits = kUartOneStopBit;
      AppendRaw(&uart, sizeof(uart));
      break;
    }
    case NodeKind::AcpiAdr: {
      auto adr = Node<ACPI_ADR_DEVICE_PATH>(ACPI_DEVICE_PATH, ACPI_ADR_DP);
      adr.ADR = node.first;
      AppendRaw(&adr, sizeof(adr));
      break;
    }
    case NodeKind::VendorHardware: {
      auto vendor = Node<VENDOR_DEVICE_PATH>(HARDWARE_DEVICE_PATH, HW_VENDOR_DP);
      vendor.Guid = kProbeVendorGuid;
      // Only this field varies, so instances 1 and 2 get different GUIDs.
      vendor.Guid.Data1 = node.first;
      AppendRaw(&vendor, sizeof(vendor));
      break;
    }
  }
  return *this;
}

TestPath& TestPath::Append(const EFI_DEVICE_PATH_PROTOCOL* path) {
  auto bytes = reinterpret_cast<const UINT8*>(path);
  UINTN length = 0;
  for (;;) {
    auto node = reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(bytes + length);
    UINTN node_length = NodeLength(node);
    // A length below the four-byte header could keep the walk from advancing, and the capacity
    // limit stops it on a path that has no end node.
    if (node_length < sizeof(EFI_DEVICE_PATH_PROTOCOL) || length + node_length > kCapacity) {
      overflowed_ = true;
      return *this;
    }
    // End-of-instance nodes have another subtype and are copied like the rest, so a path of
    // several instances stays whole.
    if (node->Type == END_DEVICE_PATH_TYPE && node->SubType == END_ENTIRE_DEVICE_PATH_SUBTYPE) break;
    length += node_length;
  }
  AppendRaw(bytes, length);
  return *this;
}

TestPath& TestPath::AppendFilePath(const CHAR16* name) {
  // Starts with the terminating null, which belongs to the node: a two-character name takes 6
  // bytes.
  UINTN name_size = sizeof(CHAR16);
  for (const CHAR16* c = name; *c != u'\0'; ++c) name_size += sizeof(CHAR16);
  UINTN length = sizeof(FILEPATH_DEVICE_PATH) + name_size;
  // Checked for the whole node up front, so that a header is never appended without its name.
  if (length > kCapacity - length_) {
    overflowed_ = true;
    return *this;
  }
  EFI_DEVICE_PATH_PROTOCOL header = Header(MEDIA_DEVICE_PATH, MEDIA_FILEPATH_DP, length);
  AppendRaw(&header, sizeof(header));
  AppendRaw(name, name_size);
  return *this;
}

TestPath& TestPath::AppendInstance(const TestPath& instance) {
  if (!Empty()) {
    EFI_DEVICE_PATH_PROTOCOL separator =
        Header(END_DEVICE_PATH_TYPE, END_INSTANCE_DEVICE_PATH_SUBTYPE, END_DEVICE_PATH_LENGTH);
    AppendRaw(&separator, sizeof(separator));
  }
  // Copies the nodes without the instance's end node; AppendRaw supplies the final one.
  AppendRaw(instance.bytes_, instance.length_);
  // An instance that lost a node makes the combined path unusable too.
  overflowed_ = overflowed_ || instance.overflowed_;
  return *this;
}

bool TestPath::SameBytes(const void* data, UINTN size) const {
  // The size is compared first, so bytes beyond either path are never read.
  return size == Size() && pcm::MemCompare(bytes_, data, size) == 0;
}

bool TestPath::SameNodes(const void* nodes, UINTN length) const {
  return length == length_ && pcm::MemCompare(bytes_, nodes, length) == 0;
}

}  // namespace fwtest
