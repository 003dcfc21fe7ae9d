#include "sim/devices/graphics_console.h"

#include "platform/protocols/graphics_output.h"
#include "platform/status.h"
#include "shared_values.h"
#include "sim/core/set_up_error.h"

namespace sim {

namespace {

EFI_HANDLE TakeDisplay(ModelDriver& console_driver, EFI_HANDLE display) {
  RequireSetUp(console_driver.Hold(display, shared_values::EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID),
               "the graphics console cannot take its display");
  return display;
}

}  // namespace

// As in the console driver's Start: the display is taken before the text output appears on it.
GraphicsConsole::GraphicsConsole(Firmware& firmware, EFI_HANDLE display, ModelDriver& console_driver)
    : firmware_(firmware), driver_(console_driver), output_(firmware, TakeDisplay(console_driver, display)) {
  driver_.Manage(display, {[this] { return Start(); }, [this] { return Stop(); }}, true);
}

EFI_STATUS GraphicsConsole::Start() {
  EFI_STATUS status = driver_.Hold(Handle(), shared_values::EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID);
  if (EFI_ERROR(status)) return status;
  EFI_HANDLE display = Handle();
  status = firmware_.BootServices()->InstallMultipleProtocolInterfaces(
      &display, &shared_values::EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL_GUID, output_.Protocol(), static_cast<void*>(nullptr));
  // Start reports the failed install; the display is given back as well as it can be.
  if (EFI_ERROR(status)) static_cast<void>(driver_.Release(Handle(), shared_values::EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID));
  return status;
}

// The text output goes first; the firmware stops whoever uses it, or refuses.
EFI_STATUS GraphicsConsole::Stop() {
  EFI_STATUS status = firmware_.BootServices()->UninstallMultipleProtocolInterfaces(
      Handle(), &shared_values::EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL_GUID, output_.Protocol(), static_cast<void*>(nullptr));
  if (EFI_ERROR(status)) return status;
  return driver_.Release(Handle(), shared_values::EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID);
}

}  // namespace sim
