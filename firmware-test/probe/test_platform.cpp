/*
 * Builds a set of pretend console devices on the real firmware, each a handle with a device path
 * and, depending on its role, a text input, text output, graphics output or PCI I/O protocol.
 * CreateTestPlatform walks kDevices and fills the matching element of `instances`, which the
 * accessors below read, so it has to run before handles or paths are asked for. Functions of these
 * protocols do no work: they add to `protocol_calls` and return an error. DeviceProtocolCalls then
 * tells whether anything used a device instead of just looking at it.
 */
#include "test_platform.h"

#include "firmware.h"
#include "lib/protocols.h"
#include "platform/protocols/graphics_output.h"
#include "platform/protocols/pci_io.h"
#include "platform/status.h"
#include "shared_values.h"
#include "unexpected_call.h"

namespace fwtest {

namespace {

// What a device is to be, fixed at compile time. Nodes not listed stay End, which is where
// TestPath::Append stops.
struct DeviceDescription {
  const char* name;
  DeviceRole role;
  // The longest path in the table has four nodes, such as the serial terminal's.
  PathNode nodes[5];
  bool claimed = false;
};

// Indexed by Device. Displays sit on the one graphics controller at PciRoot(0x0)/Pci(0x2,0x0).
constexpr DeviceDescription kDevices[kDeviceCount] = {
    {"(none)", DeviceRole::TextInput, {}},
    {"usb keyboard in ConIn", DeviceRole::TextInput, {PciRoot(0), Pci(0x14, 0), Usb(1, 0)}},
    {"usb keyboard", DeviceRole::TextInput, {PciRoot(0), Pci(0x14, 0), Usb(2, 0)}},
    {"ps2 keyboard", DeviceRole::TextInput, {PciRoot(0), Pci(0x1F, 0), Acpi(0x0303, 0)}},
    {"claimed keyboard in ConIn", DeviceRole::TextInput, {PciRoot(0), Pci(0x1F, 0), Acpi(0x0303, 1)}, true},
    {"serial terminal in ErrOut", DeviceRole::TextOutput, {PciRoot(0), Pci(0x1F, 0), Acpi(0x0501, 0), Uart(115200)}},
    {"usb text output in ErrOut", DeviceRole::TextOutput, {PciRoot(0), Pci(0x14, 0), Usb(3, 0)}},
    {"graphics controller", DeviceRole::PciGraphics, {PciRoot(0), Pci(0x2, 0)}},
    {"display 1 in ConOut", DeviceRole::DisplayOutput, {PciRoot(0), Pci(0x2, 0), AcpiAdr(0x80010100)}},
    {"display 2", DeviceRole::DisplayOutput, {PciRoot(0), Pci(0x2, 0), AcpiAdr(0x80010200)}},
    {"display without graphics output",
     DeviceRole::DisplayWithoutGraphics,
     {PciRoot(0), Pci(0x2, 0), AcpiAdr(0x80010300)}},
    {"text console on display 1",
     DeviceRole::TextOutput,
     {PciRoot(0), Pci(0x2, 0), AcpiAdr(0x80010100), ProbeVendorHardware(1)}},
    {"text console on display 2",
     DeviceRole::TextOutput,
     {PciRoot(0), Pci(0x2, 0), AcpiAdr(0x80010200), ProbeVendorHardware(2)}},
};

// One counter for all devices: it tells that a protocol was used, not which one.
constinit UINTN protocol_calls = 0;

void CountProtocolCall() { ++protocol_calls; }

// Every member of a test device's protocols: counted, and refused as a device would that is
// not there.
template <typename Function>
constexpr Function Unexpected() {
  // The qualified name finds the template declared in fwtest itself, ahead of this one in the
  // unnamed namespace, so this does not call itself.
  return fwtest::Unexpected<CountProtocolCall, Function, EFI_DEVICE_ERROR>();
}

// The firmware runs this when someone waits for or checks the key event while it is not signaled.
// It counts the call and leaves the event unsignaled, so no key ever appears.
void EFIAPI OnWaitForKey(EFI_EVENT, VOID*) { CountProtocolCall(); }

// What one test controller carries; only the members its role needs are installed.
struct DeviceInstance {
  // Null until the first protocol is installed; the firmware then creates the handle and stores it
  // here, and later installs add to it.
  EFI_HANDLE handle;
  TestPath path;
  EFI_SIMPLE_TEXT_INPUT_PROTOCOL text_input;
  SIMPLE_TEXT_OUTPUT_MODE text_mode;
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL text_output;
  EFI_GRAPHICS_OUTPUT_MODE_INFORMATION graphics_info;
  EFI_GRAPHICS_OUTPUT_PROTOCOL_MODE graphics_mode;
  EFI_GRAPHICS_OUTPUT_PROTOCOL graphics_output;
  EFI_PCI_IO_PROTOCOL pci_io;
};

// Static storage, because the firmware keeps pointers to the installed interfaces and the modes
// and paths they refer to. These must stay in place while the handles exist.
constinit DeviceInstance instances[kDeviceCount] = {};

const DeviceDescription& DescriptionOf(Device device) { return kDevices[static_cast<UINTN>(device)]; }
DeviceInstance& InstanceOf(Device device) { return instances[static_cast<UINTN>(device)]; }

// This is the one fill function that can fail, since the wait event comes from the boot services.
// The caller installs the protocol only if the event was created.
[[nodiscard]] EFI_STATUS FillTextInput(DeviceInstance& instance) {
  instance.text_input.Reset = Unexpected<EFI_INPUT_RESET>();
  instance.text_input.ReadKeyStroke = Unexpected<EFI_INPUT_READ_KEY>();
  return firmware.boot->CreateEvent(EVT_NOTIFY_WAIT, TPL_NOTIFY, OnWaitForKey, nullptr,
                                    &instance.text_input.WaitForKey);
}

void FillTextOutput(DeviceInstance& instance) {
  // One mode, number 0, light gray, with a visible cursor at column 0, row 0. A driver may read
  // this data without calling a function, and such reads are not counted.
  instance.text_mode = {1, 0, static_cast<INT32>(EFI_LIGHTGRAY), 0, 0, TRUE};
  instance.text_output = {
      Unexpected<EFI_TEXT_RESET>(),         Unexpected<EFI_TEXT_STRING>(),
      Unexpected<EFI_TEXT_TEST_STRING>(),   Unexpected<EFI_TEXT_QUERY_MODE>(),
      Unexpected<EFI_TEXT_SET_MODE>(),      Unexpected<EFI_TEXT_SET_ATTRIBUTE>(),
      Unexpected<EFI_TEXT_CLEAR_SCREEN>(),  Unexpected<EFI_TEXT_SET_CURSOR_POSITION>(),
      Unexpected<EFI_TEXT_ENABLE_CURSOR>(), &instance.text_mode,
  };
}

void FillGraphicsOutput(DeviceInstance& instance) {
  // A single 800 by 600 mode with 800 pixels per scan line. PixelBltOnly goes with the frame
  // buffer address and size of 0 below: there is no memory to draw into directly.
  instance.graphics_info = {0, 800, 600, PixelBltOnly, {}, 800};
  instance.graphics_mode = {1, 0, &instance.graphics_info, sizeof(instance.graphics_info), 0, 0};
  instance.graphics_output = {Unexpected<EFI_GRAPHICS_OUTPUT_PROTOCOL_QUERY_MODE>(),
                              Unexpected<EFI_GRAPHICS_OUTPUT_PROTOCOL_SET_MODE>(),
                              Unexpected<EFI_GRAPHICS_OUTPUT_PROTOCOL_BLT>(), &instance.graphics_mode};
}

void FillPciIo(DeviceInstance& instance) {
  // Members of the same function type share one assignment. The ROM size and image are left as
  // zero, so the device shows no option ROM.
  EFI_PCI_IO_PROTOCOL& pci = instance.pci_io;
  pci.PollMem = pci.PollIo = Unexpected<EFI_PCI_IO_PROTOCOL_POLL_IO_MEM>();
  pci.Mem.Read = pci.Mem.Write = pci.Io.Read = pci.Io.Write = Unexpected<EFI_PCI_IO_PROTOCOL_IO_MEM>();
  pci.Pci.Read = pci.Pci.Write = Unexpected<EFI_PCI_IO_PROTOCOL_CONFIG>();
  pci.CopyMem = Unexpected<EFI_PCI_IO_PROTOCOL_COPY_MEM>();
  pci.Map = Unexpected<EFI_PCI_IO_PROTOCOL_MAP>();
  pci.Unmap = Unexpected<EFI_PCI_IO_PROTOCOL_UNMAP>();
  pci.AllocateBuffer = Unexpected<EFI_PCI_IO_PROTOCOL_ALLOCATE_BUFFER>();
  pci.FreeBuffer = Unexpected<EFI_PCI_IO_PROTOCOL_FREE_BUFFER>();
  pci.Flush = Unexpected<EFI_PCI_IO_PROTOCOL_FLUSH>();
  pci.GetLocation = Unexpected<EFI_PCI_IO_PROTOCOL_GET_LOCATION>();
  pci.Attributes = Unexpected<EFI_PCI_IO_PROTOCOL_ATTRIBUTES>();
  pci.GetBarAttributes = Unexpected<EFI_PCI_IO_PROTOCOL_GET_BAR_ATTRIBUTES>();
  pci.SetBarAttributes = Unexpected<EFI_PCI_IO_PROTOCOL_SET_BAR_ATTRIBUTES>();
}

// Under the GUID the driver is to find it by: the table of shared values', not the driver's own.
[[nodiscard]] EFI_STATUS Install(DeviceInstance& instance, const EFI_GUID& protocol, VOID* interface) {
  // The handle is passed by address: with a null handle the firmware makes a new one and writes it
  // back, otherwise it adds the protocol to the existing one.
  return firmware.boot->InstallProtocolInterface(&instance.handle, &protocol, EFI_NATIVE_INTERFACE, interface);
}

// The probe plays the graphics output driver that produced the display outputs. The open stays
// for the whole run: it is what makes the output a child of the controller.
[[nodiscard]] EFI_STATUS OpenAsDisplayChild(DeviceInstance& child) {
  // The interface pointer is not used; the open is made for the record the firmware keeps of it.
  // Both the graphics controller's handle and the child's must exist by now.
  EFI_PCI_IO_PROTOCOL* pci_io = nullptr;
  return pcm::ProtocolOpen(HandleOf(Device::GraphicsController), shared_values::EFI_PCI_IO_PROTOCOL_GUID, &pci_io,
                           firmware.probe_image, child.handle, EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER);
}

// The role's protocol, and the opens of the driver that would have produced such a device.
[[nodiscard]] EFI_STATUS InstallRole(Device device, DeviceInstance& instance) {
  // Runs after the device path is installed, so instance.handle is already valid for the opens
  // below.
  switch (DescriptionOf(device).role) {
    case DeviceRole::TextInput: {
      EFI_STATUS status = FillTextInput(instance);
      if (!EFI_ERROR(status))
        status = Install(instance, shared_values::EFI_SIMPLE_TEXT_INPUT_PROTOCOL_GUID, &instance.text_input);
      if (EFI_ERROR(status) || !DescriptionOf(device).claimed) return status;
      // Claimed for the whole run, so that the console driver finds the keyboard taken.
      EFI_SIMPLE_TEXT_INPUT_PROTOCOL* text_input = nullptr;
      // The probe's image is the agent and the keyboard's own handle the controller. A later
      // BY_DRIVER open by another image is answered with EFI_ACCESS_DENIED.
      return pcm::ProtocolOpen(instance.handle, shared_values::EFI_SIMPLE_TEXT_INPUT_PROTOCOL_GUID, &text_input,
                               firmware.probe_image, instance.handle, EFI_OPEN_PROTOCOL_BY_DRIVER);
    }
    case DeviceRole::TextOutput:
      FillTextOutput(instance);
      return Install(instance, shared_values::EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL_GUID, &instance.text_output);
    case DeviceRole::PciGraphics:
      FillPciIo(instance);
      return Install(instance, shared_values::EFI_PCI_IO_PROTOCOL_GUID, &instance.pci_io);
    case DeviceRole::DisplayOutput: {
      FillGraphicsOutput(instance);
      EFI_STATUS status =
          Install(instance, shared_values::EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID, &instance.graphics_output);
      // The output becomes a child only once its graphics protocol is in place; a failed install
      // is returned as it is.
      return EFI_ERROR(status) ? status : OpenAsDisplayChild(instance);
    }
    // This output gets the parent link and its device path but no graphics protocol, so it can be
    // found as a child and yet not be used as a display.
    case DeviceRole::DisplayWithoutGraphics: return OpenAsDisplayChild(instance);
  }
  return EFI_SUCCESS;
}

}  // namespace

void CreateTestPlatform(Report& report) {
  // In table order, so that the graphics controller exists before its display outputs and the
  // outputs are opened BY_CHILD_CONTROLLER in the order the table gives.
  for (UINTN index = kFirstDevice; index < kDeviceCount; ++index) {
    Device device = static_cast<Device>(index);
    const DeviceDescription& description = DescriptionOf(device);
    DeviceInstance& instance = InstanceOf(device);
    // Appending adds to what the path already holds, so this function is meant to run once; a
    // second run would double the nodes.
    instance.path.Append(description.nodes);

    // The device path goes first because this install creates the handle. The firmware is given a
    // pointer into instance.path, so the nodes had to be in place before.
    EFI_STATUS status = Install(instance, shared_values::EFI_DEVICE_PATH_PROTOCOL_GUID, instance.path.Get());
    if (!EFI_ERROR(status)) status = InstallRole(device, instance);
    // A device that fails is reported and the loop goes on, so one failure does not hide the state
    // of the others.
    report.Check(Text("create ").Add(description.name), !EFI_ERROR(status), Text("status ").AddHex(status));
  }
}

const char* DeviceName(Device device) { return DescriptionOf(device).name; }
DeviceRole RoleOf(Device device) { return DescriptionOf(device).role; }
bool ClaimedByAnotherDriver(Device device) { return DescriptionOf(device).claimed; }
// Null for a device that has not been created, or whose first install failed.
EFI_HANDLE HandleOf(Device device) { return InstanceOf(device).handle; }
const TestPath& PathOf(Device device) { return InstanceOf(device).path; }

// Joins the paths of the listed devices into one multi-instance path, stopping at the first None.
// Two devices give the first path, an end-of-instance node, the second path and the final end
// node; an empty list gives the end node alone.
TestPath PathOf(const DeviceList& list) {
  TestPath path;
  for (Device device : list.devices) {
    if (device == Device::None) break;
    path.AppendInstance(PathOf(device));
  }
  return path;
}

// The total since the probe started. It is never reset, so a caller interested in one phase has to
// compare two readings.
UINTN DeviceProtocolCalls() { return protocol_calls; }

}  // namespace fwtest
