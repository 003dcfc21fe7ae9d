// A character display: EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL with its modes (80x25 and 80x50 unless
// the device has others), a cursor, an attribute and a screen buffer. Every string written is
// recorded as a ScreenText effect naming the handle, and every mode set as a DisplayModeSet
// effect, so that a scenario shows what each console displayed.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/protocols/simple_text_out.h"
#include "sim/core/firmware.h"

namespace sim {

class TextOutput {
 public:
  struct Geometry {
    UINTN columns;
    UINTN rows;
  };
  // A mode number the device does not support answers EFI_UNSUPPORTED, as 80x50 (mode 1) may.
  using TextMode = std::optional<Geometry>;
  static std::vector<TextMode> StandardModes() { return {Geometry{80, 25}, Geometry{80, 50}}; }
  static constexpr INT32 kDefaultAttribute = static_cast<INT32>(EFI_TEXT_ATTR(EFI_LIGHTGRAY, EFI_BLACK));

  // Installs the protocol on `handle` (a new handle when null), in mode 0 with a clear screen.
  // Every device supports mode 0, which is 80x25; modes from 2 on are the device's own.
  TextOutput(Firmware& firmware, EFI_HANDLE handle, std::vector<TextMode> modes = StandardModes());
  TextOutput(const TextOutput&) = delete;
  TextOutput& operator=(const TextOutput&) = delete;

  EFI_HANDLE Handle() const { return handle_; }
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* Protocol() { return &record_.protocol; }
  const SIMPLE_TEXT_OUTPUT_MODE& Mode() const { return mode_; }
  Geometry CurrentGeometry() const { return *modes_[mode_.Mode]; }

  // One screen row as UTF-8, trailing blanks removed.
  std::string Line(UINTN row) const;
  // The rows down to the last one that holds text, joined by newlines.
  std::string ScreenText() const;

 private:
  struct Record {
    EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL protocol;
    TextOutput* model;
  };
  static TextOutput& From(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This) { return *reinterpret_cast<Record*>(This)->model; }

  [[nodiscard]] static EFI_STATUS EFIAPI Reset(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, BOOLEAN ExtendedVerification);
  [[nodiscard]] static EFI_STATUS EFIAPI OutputString(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, const CHAR16* String);
  [[nodiscard]] static EFI_STATUS EFIAPI TestString(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, const CHAR16* String);
  [[nodiscard]] static EFI_STATUS EFIAPI QueryMode(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, UINTN ModeNumber,
                                                   UINTN* Columns, UINTN* Rows);
  [[nodiscard]] static EFI_STATUS EFIAPI SetMode(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, UINTN ModeNumber);
  [[nodiscard]] static EFI_STATUS EFIAPI SetAttribute(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, UINTN Attribute);
  [[nodiscard]] static EFI_STATUS EFIAPI ClearScreen(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This);
  [[nodiscard]] static EFI_STATUS EFIAPI SetCursorPosition(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, UINTN Column,
                                                           UINTN Row);
  [[nodiscard]] static EFI_STATUS EFIAPI EnableCursor(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, BOOLEAN Visible);

  bool Supports(UINTN mode) const;
  void Clear();
  void NewLine();
  bool Put(char16_t c);  // false when the character has no glyph

  Firmware& firmware_;
  EFI_HANDLE handle_;
  std::vector<TextMode> modes_;
  Record record_;
  SIMPLE_TEXT_OUTPUT_MODE mode_;
  std::vector<std::u16string> rows_;
};

}  // namespace sim
