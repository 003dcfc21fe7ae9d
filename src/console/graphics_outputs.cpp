#include "console/graphics_outputs.h"

#include "console/console_vars.h"
#include "lib/device_path.h"
#include "lib/pool.h"
#include "lib/protocols.h"
#include "platform/protocols/graphics_output.h"
#include "platform/protocols/pci_io.h"
#include "platform/status.h"

namespace pcm {

namespace {

// The handles from the controller first searched down to the one being searched now. The
// handle database is a tree only by convention; a child that is its own ancestor would lead
// the search round in a circle.
struct SearchChain {
  EFI_HANDLE controller;
  const SearchChain* parent;

  bool Contains(EFI_HANDLE handle) const {
    for (const SearchChain* link = this; link != nullptr; link = link->parent) {
      if (link->controller == handle) return true;
    }
    return false;
  }
};

// The node in front of the end of the path; null when there is none or a node is malformed.
const EFI_DEVICE_PATH_PROTOCOL* LastNode(const EFI_DEVICE_PATH_PROTOCOL* path) {
  const EFI_DEVICE_PATH_PROTOCOL* last = nullptr;
  for (const EFI_DEVICE_PATH_PROTOCOL* node = path; !DpIsEndEntire(node); node = DpNextNode(node)) {
    if (DpNodeTooShort(node)) return nullptr;
    last = node;
  }
  return last;
}

// When the join fails the list stays as it was: an output missing from the list is better
// than losing those already found.
void AppendOutputs(PoolPtr<EFI_DEVICE_PATH_PROTOCOL>& outputs, const EFI_DEVICE_PATH_PROTOCOL* found) {
  EFI_DEVICE_PATH_PROTOCOL* joined = DpAppendInstance(outputs.get(), found);
  if (joined != nullptr) outputs.reset(joined);
}

EFI_DEVICE_PATH_PROTOCOL* CollectBelow(const SearchChain& chain);

void CollectFromChild(EFI_HANDLE child, const SearchChain& chain, PoolPtr<EFI_DEVICE_PATH_PROTOCOL>& outputs) {
  // Looks that name no driver: GET_PROTOCOL takes no reference to give back, so the child's
  // path is read in place and never closed, and TEST_PROTOCOL opens nothing.
  EFI_DEVICE_PATH_PROTOCOL* child_path = nullptr;
  if (EFI_ERROR(ProtocolOpen(child, &child_path, nullptr, nullptr, EFI_OPEN_PROTOCOL_GET_PROTOCOL))) return;
  const EFI_DEVICE_PATH_PROTOCOL* last = LastNode(child_path);
  if (last == nullptr) return;

  if (DpIsNode(last, ACPI_DEVICE_PATH, ACPI_ADR_DP)) {
    if (!EFI_ERROR(ProtocolTest<EFI_GRAPHICS_OUTPUT_PROTOCOL>(child, nullptr, nullptr))) {
      AppendOutputs(outputs, child_path);
    }
  } else if (DpIsNode(last, HARDWARE_DEVICE_PATH, HW_CONTROLLER_DP) && !chain.Contains(child)) {
    PoolPtr<EFI_DEVICE_PATH_PROTOCOL> below(CollectBelow({child, &chain}));
    if (below) AppendOutputs(outputs, below.get());
  }
}

// A child is visited for every protocol of the controller it opened as a child, so an output
// may be listed more than once; the variable edits tolerate that.
EFI_DEVICE_PATH_PROTOCOL* CollectBelow(const SearchChain& chain) {
  PoolPtr<EFI_GUID*> protocols;
  UINTN protocol_count = 0;
  if (EFI_ERROR(BootServices->ProtocolsPerHandle(chain.controller, protocols.Out(), &protocol_count))) return nullptr;

  PoolPtr<EFI_DEVICE_PATH_PROTOCOL> outputs;
  for (UINTN p = 0; p < protocol_count; ++p) {
    PoolPtr<EFI_OPEN_PROTOCOL_INFORMATION_ENTRY> opens;
    UINTN open_count = 0;
    if (EFI_ERROR(BootServices->OpenProtocolInformation(chain.controller, protocols[p], opens.Out(), &open_count))) {
      continue;
    }
    for (UINTN o = 0; o < open_count; ++o) {
      if (opens[o].Attributes & EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER) {
        CollectFromChild(opens[o].ControllerHandle, chain, outputs);
      }
    }
  }
  return outputs.release();
}

}  // namespace

EFI_DEVICE_PATH_PROTOCOL* CollectDisplayChildren(EFI_HANDLE controller) { return CollectBelow({controller, nullptr}); }

bool GraphicsOutputsForDevice(EFI_DEVICE_PATH_PROTOCOL* device_path) {
  // LocateDevicePath moves the pointer it is given, so each search starts from its own copy.
  EFI_DEVICE_PATH_PROTOCOL* remaining = device_path;
  EFI_HANDLE graphics_output = nullptr;
  if (EFI_ERROR(ProtocolAlongPath<EFI_GRAPHICS_OUTPUT_PROTOCOL>(&remaining, &graphics_output))) return false;
  remaining = device_path;
  EFI_HANDLE pci_controller = nullptr;
  if (EFI_ERROR(ProtocolAlongPath<EFI_PCI_IO_PROTOCOL>(&remaining, &pci_controller))) return false;

  // The list goes in as one block: it is appended whole unless its first output already
  // stands for the controller in the variable. A list that cannot be written leaves Start's
  // result alone, so the edits' statuses are not examined.
  PoolPtr<EFI_DEVICE_PATH_PROTOCOL> outputs(CollectDisplayChildren(pci_controller));
  if (outputs) {
    static_cast<void>(ConsoleVarEdit(kConOutDevVariable, outputs.get(), ConsoleVarOp::Append));
    static_cast<void>(ConsoleVarEdit(kErrOutDevVariable, outputs.get(), ConsoleVarOp::Append));
  }
  return true;
}

}  // namespace pcm
