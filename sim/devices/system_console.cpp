/*
 * Puts a text output and an optional graphics output on one handle and points the system table at
 * it. The modes are set before the table changes, so a constructor that throws leaves the table as
 * it was.
 */
#include "sim/devices/system_console.h"

#include <string>

#include "platform/status.h"
#include "sim/core/set_up_error.h"

namespace sim {

SystemConsole::SystemConsole(Firmware& firmware, const ConsoleModes& modes)
    : firmware_(firmware), text_(firmware, nullptr, modes.text) {
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* text = text_.Protocol();
  // Mode 0 is skipped because the output already starts in it, and SetMode would record a needless
  // DisplayModeSet effect.
  if (modes.text_mode != 0 && EFI_ERROR(text->SetMode(text, modes.text_mode)))
    throw SetUpError("the console has no text mode " + std::to_string(modes.text_mode));
  if (!modes.graphics.empty()) {
    graphics_ = std::make_unique<GraphicsOutput>(firmware, Handle(), modes.graphics);
    EFI_GRAPHICS_OUTPUT_PROTOCOL* graphics = graphics_->Protocol();
    if (modes.graphics_mode != 0 && EFI_ERROR(graphics->SetMode(graphics, modes.graphics_mode)))
      throw SetUpError("the console has no graphics mode " + std::to_string(modes.graphics_mode));
  }
  EFI_SYSTEM_TABLE* table = firmware_.SystemTable();
  table->ConsoleOutHandle = Handle();
  table->ConOut = text;
  firmware_.SystemTableChanged();
}

SystemConsole::~SystemConsole() {
  EFI_SYSTEM_TABLE* table = firmware_.SystemTable();
  // If ConOut names another output by now, the table is left alone.
  if (table->ConOut != text_.Protocol()) return;
  table->ConsoleOutHandle = nullptr;
  table->ConOut = nullptr;
  firmware_.SystemTableChanged();
}

}  // namespace sim
