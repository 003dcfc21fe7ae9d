/*
 * Emulates a text screen as a grid of UTF-16 rows plus the protocol's mode record, which holds the
 * cursor, attribute and current mode. OutputString logs the string and feeds it to Put one
 * character at a time; Put draws, moves the cursor and calls NewLine to advance or scroll. Reset
 * and SetMode change the mode first and then call Clear, which resizes the grid to match. Line and
 * ScreenText read the grid back as UTF-8.
 */
#include "sim/devices/text_output.h"

#include <cstdio>
#include "platform/status.h"
#include "shared_values.h"
#include "sim/core/set_up_error.h"
#include "sim/devices/controller.h"
#include "sim/text/utf8.h"

namespace sim {

namespace {

// Put acts on these three, and TestString accepts them. Other characters below 0x20, tab included,
// count as having no glyph.
constexpr char16_t kBackspace = u'\b';
constexpr char16_t kLineFeed = u'\n';
constexpr char16_t kCarriageReturn = u'\r';

// The glyphs of a typical firmware font: ASCII, Latin-1, box drawing and block elements.
bool HasGlyph(char16_t c) {
  // The gap from 0x7F to 0x9F leaves out DEL and the C1 control characters.
  return (c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0xFF) || (c >= 0x2500 && c <= 0x259F);
}

// The string as written, control characters spelled out, for the effects log.
std::string Quoted(const CHAR16* text) {
  std::string out = "\"";
  for (; *text != 0; ++text) {
    switch (*text) {
      case kCarriageReturn: out += "\\r"; break;
      case kLineFeed: out += "\\n"; break;
      case kBackspace: out += "\\b"; break;
      case u'"': out += "\\\""; break;
      default:
        if (HasGlyph(*text)) {
          AppendUtf8(out, *text);
        } else {
          // A backslash, the letter u, four hex digits and the terminator take 7 bytes; a CHAR16
          // never needs more than four digits.
          char escape[8];
          std::snprintf(escape, sizeof escape, "\\u%04X", static_cast<unsigned>(*text));
          out += escape;
        }
    }
  }
  return out + "\"";
}

}  // namespace

// The protocol points at `mode_` itself, so callers see cursor and mode changes at once. The mode
// count includes entries without a value, which Supports turns down.
TextOutput::TextOutput(Firmware& firmware, EFI_HANDLE handle, std::vector<TextMode> modes)
    : firmware_(firmware),
      handle_(handle),
      modes_(std::move(modes)),
      record_{{&TextOutput::Reset, &TextOutput::OutputString, &TextOutput::TestString, &TextOutput::QueryMode,
               &TextOutput::SetMode, &TextOutput::SetAttribute, &TextOutput::ClearScreen,
               &TextOutput::SetCursorPosition, &TextOutput::EnableCursor, &mode_},
              this},
      mode_{static_cast<INT32>(modes_.size()), 0, kDefaultAttribute, 0, 0, TRUE} {
  // Checked before Clear, which needs mode 0 to have a geometry.
  if (modes_.empty() || !modes_[0] || modes_[0]->columns != 80 || modes_[0]->rows != 25)
    throw SetUpError("a text output's mode 0 is 80x25");
  // The grid must have its size before the protocol is installed and can be called.
  Clear();
  InstallModelProtocol(firmware, handle_, shared_values::EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL_GUID, Protocol());
}

// Trailing spaces are dropped, so a row written as "ab  " reads as "ab" and a blank row as an
// empty string. A row outside the screen makes at() throw.
std::string TextOutput::Line(UINTN row) const {
  std::string out;
  const std::u16string& line = rows_.at(row);
  size_t end = line.find_last_not_of(u' ');
  for (size_t i = 0; end != std::u16string::npos && i <= end; ++i) AppendUtf8(out, line[i]);
  return out;
}

std::string TextOutput::ScreenText() const {
  // Blank rows at the bottom are left out, but those between written rows stay: "a" in row 0 and
  // "b" in row 2 give "a", an empty line, then "b".
  UINTN last = rows_.size();
  while (last > 0 && Line(last - 1).empty()) --last;
  std::string out;
  for (UINTN row = 0; row < last; ++row) out += (row == 0 ? "" : "\n") + Line(row);
  return out;
}

// The size comes from the current mode, so a caller that changes the mode must do so first. The
// attribute is kept.
void TextOutput::Clear() {
  Geometry geometry = CurrentGeometry();
  rows_.assign(geometry.rows, std::u16string(geometry.columns, u' '));
  mode_.CursorColumn = 0;
  mode_.CursorRow = 0;
}

// At the bottom the screen scrolls up by one row.
void TextOutput::NewLine() {
  // With 25 rows, row 23 moves to 24; at row 24 the test 25 < 25 fails, so the grid scrolls and
  // the cursor stays at 24. The column is not touched, so a line feed alone continues below the
  // same column.
  if (static_cast<UINTN>(mode_.CursorRow) + 1 < rows_.size()) {
    ++mode_.CursorRow;
    return;
  }
  // One row leaves and one blank row joins, which keeps the row count equal to the mode's.
  rows_.erase(rows_.begin());
  rows_.emplace_back(CurrentGeometry().columns, u' ');
}

bool TextOutput::Put(char16_t c) {
  switch (c) {
    case kCarriageReturn: mode_.CursorColumn = 0; return true;
    case kLineFeed: NewLine(); return true;
    case kBackspace:
      // Backspace only moves the cursor: it erases nothing and stops at column 0 instead of going
      // up a row.
      if (mode_.CursorColumn > 0) --mode_.CursorColumn;
      return true;
  }
  // A character without a glyph leaves both the grid and the cursor as they were.
  if (!HasGlyph(c)) return false;
  // This needs the cursor inside the grid. Clear, NewLine, the wrap below and the check in
  // SetCursorPosition keep it there.
  rows_[mode_.CursorRow][mode_.CursorColumn] = c;
  // Writing the last column wraps to the start of the next row.
  if (static_cast<UINTN>(++mode_.CursorColumn) == CurrentGeometry().columns) {
    mode_.CursorColumn = 0;
    NewLine();
  }
  return true;
}

EFI_STATUS EFIAPI TextOutput::Reset(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, BOOLEAN) {
  TextOutput& model = From(This);
  // The mode has to be back at 0 before Clear picks the grid size. Unlike SetMode, Reset records
  // no DisplayModeSet effect.
  model.mode_.Mode = 0;
  model.mode_.Attribute = kDefaultAttribute;
  model.mode_.CursorVisible = TRUE;
  model.Clear();
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI TextOutput::OutputString(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, const CHAR16* String) {
  if (String == nullptr) return EFI_INVALID_PARAMETER;
  TextOutput& model = From(This);
  // Logged before drawing and in full, including characters that Put will not draw.
  model.firmware_.Effects().Record(EffectKind::ScreenText,
                                   model.firmware_.HandleName(model.handle_) + " " + Quoted(String));
  bool all_drawn = true;
  // The &= still calls Put after a failure, so the rest of the string is drawn: "a", U+4E00, "b"
  // shows "ab" and returns the warning.
  for (const CHAR16* c = String; *c != 0; ++c) all_drawn &= model.Put(*c);
  return all_drawn ? EFI_SUCCESS : EFI_WARN_UNKNOWN_GLYPH;
}

// Nothing is drawn or logged. The first character that OutputString could not draw ends the test
// with EFI_UNSUPPORTED.
EFI_STATUS EFIAPI TextOutput::TestString(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL*, const CHAR16* String) {
  if (String == nullptr) return EFI_INVALID_PARAMETER;
  for (const CHAR16* c = String; *c != 0; ++c) {
    bool control = *c == kCarriageReturn || *c == kLineFeed || *c == kBackspace;
    if (!control && !HasGlyph(*c)) return EFI_UNSUPPORTED;
  }
  return EFI_SUCCESS;
}

// A number can be in range and still unsupported, when its entry holds no geometry.
bool TextOutput::Supports(UINTN mode) const { return mode < modes_.size() && modes_[mode].has_value(); }

EFI_STATUS EFIAPI TextOutput::QueryMode(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, UINTN ModeNumber, UINTN* Columns,
                                        UINTN* Rows) {
  TextOutput& model = From(This);
  // The mode is judged before the pointers, so an unsupported mode with null pointers gives
  // EFI_UNSUPPORTED.
  if (!model.Supports(ModeNumber)) return EFI_UNSUPPORTED;
  if (Columns == nullptr || Rows == nullptr) return EFI_INVALID_PARAMETER;
  *Columns = model.modes_[ModeNumber]->columns;
  *Rows = model.modes_[ModeNumber]->rows;
  return EFI_SUCCESS;
}

// A new mode starts with a clear screen and the cursor at the top left, also when it is the
// mode the device was in.
EFI_STATUS EFIAPI TextOutput::SetMode(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, UINTN ModeNumber) {
  TextOutput& model = From(This);
  if (!model.Supports(ModeNumber)) return EFI_UNSUPPORTED;
  // Set before Clear, so that the new grid and the geometry in the effect belong to the new mode.
  model.mode_.Mode = static_cast<INT32>(ModeNumber);
  model.Clear();
  Geometry geometry = model.CurrentGeometry();
  model.firmware_.Effects().Record(EffectKind::DisplayModeSet, model.firmware_.HandleName(model.handle_) +
                                                                   " text mode " + std::to_string(ModeNumber) + " (" +
                                                                   std::to_string(geometry.columns) + "x" +
                                                                   std::to_string(geometry.rows) + ")");
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI TextOutput::SetAttribute(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, UINTN Attribute) {
  if (Attribute > 0x7F) return EFI_UNSUPPORTED;  // foreground in bits 0-3, background in bits 4-6
  // Only stored: the grid holds characters without colours, so text already drawn is unaffected.
  From(This).mode_.Attribute = static_cast<INT32>(Attribute);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI TextOutput::ClearScreen(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This) {
  From(This).Clear();
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI TextOutput::SetCursorPosition(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, UINTN Column, UINTN Row) {
  TextOutput& model = From(This);
  Geometry geometry = model.CurrentGeometry();
  // Positions count from 0, so in 80x25 the last cell is column 79, row 24. A refused position
  // leaves the cursor where it was.
  if (Column >= geometry.columns || Row >= geometry.rows) return EFI_UNSUPPORTED;
  model.mode_.CursorColumn = static_cast<INT32>(Column);
  model.mode_.CursorRow = static_cast<INT32>(Row);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI TextOutput::EnableCursor(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* This, BOOLEAN Visible) {
  // Visibility is only a flag here; Put moves the cursor the same way when it is hidden.
  From(This).mode_.CursorVisible = Visible;
  return EFI_SUCCESS;
}

}  // namespace sim
