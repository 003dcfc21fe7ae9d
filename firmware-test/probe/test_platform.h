// The controllers the probe puts into the firmware's handle database for the driver to bind:
// keyboards and text outputs that a bus driver would have produced, and a PCI graphics
// controller whose display outputs hang below it as a graphics output driver leaves them.
#pragma once

#include "report.h"
#include "test_path.h"

namespace fwtest {

enum class Device : UINT8 {
  None,  // ends a device list
  UsbKeyboardInConIn,
  UsbKeyboard,
  Ps2Keyboard,
  ClaimedKeyboardInConIn,
  SerialTerminalInErrOut,
  UsbTextOutputInErrOut,
  GraphicsController,
  Display1InConOut,
  Display2,
  DisplayWithoutGraphics,
  TextConsoleOnDisplay1,
  TextConsoleOnDisplay2,
  Count
};

inline constexpr UINTN kDeviceCount = static_cast<UINTN>(Device::Count);
// Device::None is no device; the devices proper start after it.
inline constexpr UINTN kFirstDevice = static_cast<UINTN>(Device::None) + 1;

enum class DeviceRole : UINT8 {
  TextInput,
  TextOutput,
  PciGraphics,
  // Child of the graphics controller, opening its PCI I/O BY_CHILD_CONTROLLER.
  DisplayOutput,
  // A display output whose graphics output failed to come up: path and parent link only.
  DisplayWithoutGraphics,
};

// Devices in the order they were listed; Device::None ends the list early.
struct DeviceList {
  static constexpr UINTN kCapacity = 4;
  Device devices[kCapacity];
};

// Installs every test controller; reports each one that the firmware refuses.
void CreateTestPlatform(Report& report);

const char* DeviceName(Device device);
DeviceRole RoleOf(Device device);
// Opened BY_DRIVER by another agent (the probe) before the driver is asked to bind it.
bool ClaimedByAnotherDriver(Device device);
EFI_HANDLE HandleOf(Device device);
const TestPath& PathOf(Device device);
// The devices' paths as one multi-instance path, in list order.
TestPath PathOf(const DeviceList& list);

// How often anyone called into the test devices' protocol functions. The console driver
// only tags and lists devices; it has no reason to drive them.
UINTN DeviceProtocolCalls();

}  // namespace fwtest
