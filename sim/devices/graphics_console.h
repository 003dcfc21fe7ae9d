// Text drawn on a display, as a graphics console driver produces it: a text output on the
// display's own handle, so that its device path is the display's, while the console driver
// holds the display's graphics output BY_DRIVER. Disconnecting the display stops the console
// (the text output goes away); connecting it again brings the console back.
#pragma once

#include "sim/devices/model_driver.h"
#include "sim/devices/text_output.h"

namespace sim {

class GraphicsConsole {
 public:
  // Started on the display at once, as the platform brings up its graphics console.
  GraphicsConsole(Firmware& firmware, EFI_HANDLE display, ModelDriver& console_driver);
  GraphicsConsole(const GraphicsConsole&) = delete;
  GraphicsConsole& operator=(const GraphicsConsole&) = delete;

  EFI_HANDLE Handle() const { return output_.Handle(); }
  TextOutput& Output() { return output_; }

 private:
  [[nodiscard]] EFI_STATUS Start();
  [[nodiscard]] EFI_STATUS Stop();

  Firmware& firmware_;
  ModelDriver& driver_;
  TextOutput output_;
};

}  // namespace sim
