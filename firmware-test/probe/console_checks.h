// What the console bindings leave behind, read back through the firmware: the device-list
// variables, the tags on each controller and the text protocols the bindings hold.
#pragma once

#include "driver_image.h"
#include "test_platform.h"

namespace fwtest {

enum TagBit : UINT8 { kNoTags = 0, kConInTag = 1, kConOutTag = 2, kErrOutTag = 4 };

// What a device must show at a point of the scenario.
struct DeviceState {
  UINT8 tags;
  // The driver's binding holds the device's text protocol BY_DRIVER.
  bool held;
};

// An empty list means the variable must not exist. A present one must hold exactly the
// devices' paths, in order, and be volatile with boot service and runtime access.
void CheckDeviceListVariable(Report& report, const Text& label, const char* variable, const DeviceList& expected);
// Every test device, text device or not, carries exactly its expected tags.
void CheckTags(Report& report, const Text& label, const DeviceState (&expected)[kDeviceCount]);
// Every text device is held by the driver exactly when expected, and the claimed keyboard
// stays with the driver that claimed it.
void CheckOpens(Report& report, const Text& label, const LoadedDriver& driver,
                const DeviceState (&expected)[kDeviceCount]);

// Names each instance of a variable's contents after the test device whose path it is.
Text& AddInstances(Text& text, const UINT8* data, UINTN size);

}  // namespace fwtest
