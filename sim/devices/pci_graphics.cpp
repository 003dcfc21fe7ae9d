/*
 * Builds a graphics controller in the state its driver would leave it, with a tree of child
 * handles below it. The constructor makes the PCI handle, installs PCI I/O and lets the driver
 * hold it; AddControllerNode and AddDisplay then both go through AddChild. A parent has to be
 * added before its children, because AddChild looks it up by handle and extends its path.
 */
#include "sim/devices/pci_graphics.h"

#include <cstdio>
#include "platform/status.h"
#include "shared_values.h"
#include "sim/core/set_up_error.h"

namespace sim {

namespace {

// The longest text, "AcpiAdr(0xFFFFFFFF)", takes 19 characters and the terminator, so 32 bytes are
// enough.
std::string NodeText(const char* format, UINT32 value) {
  char text[32];
  std::snprintf(text, sizeof text, format, static_cast<unsigned>(value));
  return text;
}

}  // namespace

PciGraphicsController::PciGraphicsController(Firmware& firmware, std::string path_text, PciLocation location)
    : firmware_(firmware),
      driver_(firmware, "graphics driver"),
      pci_(firmware, std::move(path_text)),
      pci_io_(firmware, pci_.Handle(), location) {
  // The hold needs PCI I/O on the handle already, which the member order (driver, controller, PCI
  // I/O) provides. With empty operations, Supported then answers EFI_ALREADY_STARTED and Stop
  // answers EFI_DEVICE_ERROR.
  RequireSetUp(driver_.Hold(pci_.Handle(), shared_values::EFI_PCI_IO_PROTOCOL_GUID),
               "the graphics driver cannot take its controller");
  // Started before anything was connected, and it never gives its displays up.
  driver_.Manage(pci_.Handle(), {}, true);
}

std::string PciGraphicsController::DisplayNodeText(UINT32 adr) { return NodeText("AcpiAdr(0x%X)", adr); }
std::string PciGraphicsController::ControllerNodeText(UINT32 number) { return NodeText("Ctrl(0x%X)", number); }

EFI_HANDLE PciGraphicsController::AddControllerNode(UINT32 number, EFI_HANDLE parent) {
  return AddChild(parent, ControllerNodeText(number), false);
}

EFI_HANDLE PciGraphicsController::AddDisplay(UINT32 adr, EFI_HANDLE parent, bool with_graphics_output) {
  return AddChild(parent, DisplayNodeText(adr), with_graphics_output);
}

// Null and the PCI handle mean the same parent. Another handle must be a child made here, or at()
// throws.
EFI_HANDLE PciGraphicsController::AddChild(EFI_HANDLE parent, const std::string& node_text, bool with_graphics_output) {
  bool below_pci = parent == nullptr || parent == pci_.Handle();
  const Controller& parent_node = below_pci ? pci_ : *children_.at(parent).node;

  ChildModel child;
  child.node = std::make_unique<Controller>(firmware_, parent_node.PathText() + "/" + node_text);
  EFI_HANDLE handle = child.node->Handle();
  if (with_graphics_output) {
    child.output = std::make_unique<GraphicsOutput>(firmware_, handle, kDisplayModes);
  }
  const EFI_GUID& parent_protocol =
      below_pci ? shared_values::EFI_PCI_IO_PROTOCOL_GUID : shared_values::EFI_DEVICE_PATH_PROTOCOL_GUID;
  // The open names the child as controller, so the child's handle must exist by now.
  RequireSetUp(driver_.HoldForChild(parent_node.Handle(), parent_protocol, handle),
               "a display child cannot open its parent");
  // Only the unique_ptrs move into the map; the node and output stay at the addresses they were
  // installed from.
  children_.emplace(handle, std::move(child));
  return handle;
}

}  // namespace sim
