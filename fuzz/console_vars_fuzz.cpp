// Arbitrary bytes as the contents of ConOut, which the operating system may have written:
// every edit stays inside them, gives back all its pool, and never rewrites contents that
// hold no well-formed device path.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "console/console_vars.h"
#include "lib/device_path.h"
#include "platform/guid.h"
#include "sim/core/firmware.h"
#include "sim/text/device_path_text.h"

namespace {

void Require(bool condition) {
  if (!condition) __builtin_trap();
}

const EFI_DEVICE_PATH_PROTOCOL* AsPath(const std::vector<uint8_t>& bytes) {
  return reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(bytes.data());
}

const std::vector<uint8_t>& DevicePath(size_t which) {
  static const std::vector<uint8_t> paths[] = {
      sim::ParseDevicePath("PciRoot(0x0)/Pci(0x2,0x0)/AcpiAdr(0x80010100)"),
      sim::ParseDevicePath("PciRoot(0x0)/Pci(0x1F,0x0)/Serial(0x0)/Uart(115200,8,N,1)"),
      sim::ParseDevicePath(""),
  };
  return paths[which % (sizeof paths / sizeof paths[0])];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;  // the first byte picks the path, the rest is the variable's contents
  const std::vector<uint8_t> contents(data + 1, data + size);
  bool well_formed = pcm::DpIsValid(AsPath(contents), contents.size());
  const EFI_DEVICE_PATH_PROTOCOL* device_path = AsPath(DevicePath(data[0]));

  sim::Firmware firmware;
  Require(firmware.LoadDriver(sim::LinkedDriver()) == EFI_SUCCESS);
  size_t pool = firmware.LivePoolAllocations();
  auto listed = [&] { return pcm::ConsoleVarEdit(pcm::kConOutVariable, device_path, pcm::ConsoleVarOp::Check); };

  for (pcm::ConsoleVarOp op : {pcm::ConsoleVarOp::Check, pcm::ConsoleVarOp::Append, pcm::ConsoleVarOp::Remove}) {
    // The attributes the driver writes with, so that its rewrites are accepted.
    firmware.SetVariable(pcm::kConOutVariable, EFI_GLOBAL_VARIABLE, pcm::kConsoleDevVariableAttributes, contents);
    EFI_STATUS status = pcm::ConsoleVarEdit(pcm::kConOutVariable, device_path, op);
    std::optional<sim::Variable> after = firmware.GetVariable(pcm::kConOutVariable, EFI_GLOBAL_VARIABLE);

    if (!well_formed) {
      Require(after && after->data == contents);
      Require(status == (op == pcm::ConsoleVarOp::Check    ? EFI_NOT_FOUND
                         : op == pcm::ConsoleVarOp::Append ? EFI_OUT_OF_RESOURCES
                                                           : EFI_SUCCESS));
    } else if (op == pcm::ConsoleVarOp::Append) {
      // Listed afterwards, whether it was before or not, unless the store had no room left.
      Require(after.has_value());
      if (status == EFI_SUCCESS) {
        Require(pcm::DpIsValid(AsPath(after->data), after->data.size()) && listed() == EFI_SUCCESS);
      } else {
        Require(status == EFI_OUT_OF_RESOURCES && after->data == contents);
      }
    } else if (op == pcm::ConsoleVarOp::Remove) {
      // Gone afterwards (the whole list when nothing else was in it), or, when an instance
      // could not be copied, nothing changed.
      if (status == EFI_SUCCESS) {
        Require(!after || listed() == EFI_NOT_FOUND);
      } else {
        Require(status == EFI_OUT_OF_RESOURCES && after && after->data == contents);
      }
    } else {
      Require((status == EFI_SUCCESS || status == EFI_NOT_FOUND) && after && after->data == contents);
    }
    Require(firmware.LivePoolAllocations() == pool);
  }
  Require(firmware.Faults().empty());
  return 0;
}
