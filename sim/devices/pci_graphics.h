// A PCI graphics controller as its graphics driver leaves it after Start: the controller with
// its PCI I/O held BY_DRIVER by the driver, and below it the children the driver made: display
// outputs (paths ending in an AcpiAdr node, offering a graphics output) and, optionally,
// controller nodes (Ctrl) that group displays. Each child opens its parent's protocol
// BY_CHILD_CONTROLLER, as the driver model has bus drivers do: the PCI I/O of the controller,
// or the device path of a controller node.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sim/devices/controller.h"
#include "sim/devices/graphics_output.h"
#include "sim/devices/model_driver.h"
#include "sim/devices/pci_io.h"

namespace sim {

class PciGraphicsController {
 public:
  // Every display offers these modes unless it is made without a graphics output.
  static inline const std::vector<Resolution> kDisplayModes = {{1024, 768}, {800, 600}, {640, 480}};

  PciGraphicsController(Firmware& firmware, std::string path_text, PciLocation location);
  PciGraphicsController(const PciGraphicsController&) = delete;
  PciGraphicsController& operator=(const PciGraphicsController&) = delete;

  EFI_HANDLE Handle() const { return pci_.Handle(); }
  const std::string& PathText() const { return pci_.PathText(); }
  const ModelDriver& Driver() const { return driver_; }

  // A child Ctrl(number) of `parent`: the PCI controller when null, else a controller node
  // made here.
  EFI_HANDLE AddControllerNode(UINT32 number, EFI_HANDLE parent = nullptr);
  // A child AcpiAdr(adr) of `parent`. Without a graphics output it stands for an output the
  // driver found but could not drive.
  EFI_HANDLE AddDisplay(UINT32 adr, EFI_HANDLE parent = nullptr, bool with_graphics_output = true);

  // The last node of a child's path: "AcpiAdr(0x80010100)", "Ctrl(0x1)".
  static std::string DisplayNodeText(UINT32 adr);
  static std::string ControllerNodeText(UINT32 number);

  const Controller& Child(EFI_HANDLE child) const { return *children_.at(child).node; }
  GraphicsOutput& OutputOf(EFI_HANDLE display) { return *children_.at(display).output; }

 private:
  struct ChildModel {
    std::unique_ptr<Controller> node;
    std::unique_ptr<GraphicsOutput> output;  // displays only
  };

  EFI_HANDLE AddChild(EFI_HANDLE parent, const std::string& node_text, bool with_graphics_output);

  Firmware& firmware_;
  ModelDriver driver_;
  Controller pci_;
  PciIo pci_io_;
  std::map<EFI_HANDLE, ChildModel> children_;
};

}  // namespace sim
