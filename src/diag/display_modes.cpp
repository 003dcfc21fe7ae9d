#include "diag/display_modes.h"

#include "lib/firmware_tables.h"
#include "lib/pool.h"
#include "lib/protocols.h"
#include "platform/protocols/graphics_output.h"
#include "platform/protocols/simple_text_out.h"

namespace pcm {

namespace {

constexpr UINT32 kDebugCodeWidth = 1024;
constexpr UINT32 kDebugCodeHeight = 768;
constexpr UINTN kDebugCodeColumns = 128;
constexpr UINTN kDebugCodeRows = 40;
// Modes 0 and 1 are the 80 x 25 and 80 x 50 every console has; the platform's own come after.
constexpr INT32 kFirstPlatformTextMode = 2;

EFI_GRAPHICS_OUTPUT_PROTOCOL* LocateGraphicsOutput() {
  EFI_GRAPHICS_OUTPUT_PROTOCOL* graphics = nullptr;
  return EFI_ERROR(ProtocolLocate(&graphics)) ? nullptr : graphics;
}

// `visit(mode, info)` for each mode whose query succeeds, in order, until it returns false. The
// firmware's copy of the information is given back after each visit.
template <typename Visit>
void ForEachGraphicsMode(EFI_GRAPHICS_OUTPUT_PROTOCOL* graphics, Visit visit) {
  for (UINT32 mode = 0; mode < graphics->Mode->MaxMode; ++mode) {
    UINTN size = 0;
    EFI_GRAPHICS_OUTPUT_MODE_INFORMATION* answer = nullptr;
    // After a failed query the pointer is undefined: only an answer is owned.
    if (EFI_ERROR(graphics->QueryMode(graphics, mode, &size, &answer))) continue;
    PoolPtr<EFI_GRAPHICS_OUTPUT_MODE_INFORMATION> info(answer);
    if (!visit(mode, *info.get())) return;
  }
}

// `visit(mode, columns, rows)` for each mode from `first` on whose query succeeds, in order,
// until it returns false.
template <typename Visit>
void ForEachTextMode(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* console, INT32 first, Visit visit) {
  for (INT32 mode = first; mode < console->Mode->MaxMode; ++mode) {
    UINTN columns = 0;
    UINTN rows = 0;
    if (EFI_ERROR(console->QueryMode(console, static_cast<UINTN>(mode), &columns, &rows))) continue;
    if (!visit(mode, columns, rows)) return;
  }
}

bool IsDebugCodeResolution(const EFI_GRAPHICS_OUTPUT_MODE_INFORMATION& info) {
  return info.HorizontalResolution == kDebugCodeWidth && info.VerticalResolution == kDebugCodeHeight;
}

// Mode switches are not checked: a mode that cannot be set leaves the screen as it was, and the
// code is shown there.
void EnterDebugCodeGraphicsMode() {
  EFI_GRAPHICS_OUTPUT_PROTOCOL* graphics = LocateGraphicsOutput();
  if (graphics == nullptr || IsDebugCodeResolution(*graphics->Mode->Info)) return;
  ForEachGraphicsMode(graphics, [&](UINT32 mode, const EFI_GRAPHICS_OUTPUT_MODE_INFORMATION& info) {
    if (!IsDebugCodeResolution(info)) return true;
    static_cast<void>(graphics->SetMode(graphics, mode));
    return false;
  });
}

void EnterDebugCodeTextMode(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* console) {
  ForEachTextMode(console, 0, [&](INT32 mode, UINTN columns, UINTN rows) {
    if (columns != kDebugCodeColumns || rows != kDebugCodeRows) return true;
    if (mode != console->Mode->Mode) static_cast<void>(console->SetMode(console, static_cast<UINTN>(mode)));
    return false;
  });
}

void RestoreLargestGraphicsMode() {
  EFI_GRAPHICS_OUTPUT_PROTOCOL* graphics = LocateGraphicsOutput();
  if (graphics == nullptr) return;
  UINT32 largest = 0;
  UINT64 largest_pixels = 0;
  ForEachGraphicsMode(graphics, [&](UINT32 mode, const EFI_GRAPHICS_OUTPUT_MODE_INFORMATION& info) {
    UINT64 pixels = UINT64{info.HorizontalResolution} * info.VerticalResolution;
    if (pixels > largest_pixels) {
      largest = mode;
      largest_pixels = pixels;
    }
    return true;
  });
  if (largest != graphics->Mode->Mode) static_cast<void>(graphics->SetMode(graphics, largest));
}

void RestoreLargestTextMode(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL* console) {
  INT32 largest = 0;
  UINT64 largest_characters = 0;
  ForEachTextMode(console, kFirstPlatformTextMode, [&](INT32 mode, UINTN columns, UINTN rows) {
    UINT64 characters = columns * rows;
    if (characters > largest_characters) {
      largest = mode;
      largest_characters = characters;
    }
    return true;
  });
  static_cast<void>(console->SetMode(console, static_cast<UINTN>(largest)));
}

}  // namespace

// The system table has no console until the firmware's console multiplexer has started; the
// text steps are left out until then.
void EnterDebugCodeModes() {
  EnterDebugCodeGraphicsMode();
  if (SystemTable->ConOut != nullptr) EnterDebugCodeTextMode(SystemTable->ConOut);
}

void RestoreLargestModes() {
  RestoreLargestGraphicsMode();
  if (SystemTable->ConOut != nullptr) RestoreLargestTextMode(SystemTable->ConOut);
}

}  // namespace pcm
