// The driver under test, loaded from the probe's own volume and started by the firmware as
// its driver dispatcher would.
#pragma once

#include "report.h"

namespace fwtest {

struct LoadedDriver {
  EFI_HANDLE image = nullptr;
  // The DriverBindingHandle of each of the driver's two bindings; null when not found.
  EFI_HANDLE text_input_binding = nullptr;
  EFI_HANDLE text_output_binding = nullptr;
};

// Where run.sh puts the driver on the volume the probe was started from.
inline constexpr CHAR16 kDriverFilePath[] = u"\\EFI\\PCM\\PlatformConsole.efi";

// Loads and starts the driver; false when there is no running driver to test.
bool LoadAndStartDriver(Report& report, LoadedDriver& driver);

// Finds the driver's bindings among all driver bindings in the handle database and checks
// where the driver installed them.
void FindDriverBindings(Report& report, LoadedDriver& driver);

}  // namespace fwtest
