// The firmware's console as a console multiplexer provides it: a handle of its own, without a
// device path, carrying a text output in the modes the platform gives and, when the platform
// gives graphics modes, a graphics output. The system table's ConOut and ConsoleOutHandle name
// it. Installed before the other devices, its graphics output is the one LocateProtocol finds.
#pragma once

#include <memory>
#include <vector>

#include "sim/devices/graphics_output.h"
#include "sim/devices/text_output.h"

namespace sim {

struct ConsoleModes {
  std::vector<TextOutput::TextMode> text = TextOutput::StandardModes();
  UINTN text_mode = 0;
  std::vector<Resolution> graphics;  // none: the console has no graphics output
  UINT32 graphics_mode = 0;
};

class SystemConsole {
 public:
  // Starts in the modes given; throws SetUpError for a mode the console lacks.
  SystemConsole(Firmware& firmware, const ConsoleModes& modes);
  // The system table stops naming the console.
  ~SystemConsole();
  SystemConsole(const SystemConsole&) = delete;
  SystemConsole& operator=(const SystemConsole&) = delete;

  EFI_HANDLE Handle() const { return text_.Handle(); }
  TextOutput& Text() { return text_; }
  const TextOutput& Text() const { return text_; }
  GraphicsOutput* Graphics() const { return graphics_.get(); }

 private:
  Firmware& firmware_;
  TextOutput text_;
  std::unique_ptr<GraphicsOutput> graphics_;
};

}  // namespace sim
