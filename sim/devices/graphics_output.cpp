#include "sim/devices/graphics_output.h"

#include <algorithm>
#include <cstring>
#include "platform/status.h"
#include "shared_values.h"
#include "sim/core/set_up_error.h"
#include "sim/devices/controller.h"

namespace sim {

GraphicsOutput::GraphicsOutput(Firmware& firmware, EFI_HANDLE handle, const std::vector<Resolution>& modes)
    : firmware_(firmware),
      handle_(handle),
      record_{{&GraphicsOutput::QueryMode, &GraphicsOutput::SetMode, &GraphicsOutput::Blt, &mode_}, this},
      mode_{} {
  if (modes.empty()) throw SetUpError("a graphics output needs at least one mode");
  for (const Resolution& r : modes) {
    EFI_GRAPHICS_OUTPUT_MODE_INFORMATION info{};
    info.HorizontalResolution = r.width;
    info.VerticalResolution = r.height;
    info.PixelFormat = PixelBlueGreenRedReserved8BitPerColor;
    info.PixelsPerScanLine = r.width;
    info_.push_back(info);
  }
  mode_.MaxMode = static_cast<UINT32>(info_.size());
  mode_.SizeOfInfo = sizeof(EFI_GRAPHICS_OUTPUT_MODE_INFORMATION);
  EnterMode(0);
  InstallModelProtocol(firmware, handle_, shared_values::EFI_GRAPHICS_OUTPUT_PROTOCOL_GUID, Protocol());
}

// A new mode starts black; the frame buffer is where the mode record says it is.
void GraphicsOutput::EnterMode(UINT32 mode) {
  mode_.Mode = mode;
  mode_.Info = &info_[mode];
  frame_.assign(size_t{info_[mode].PixelsPerScanLine} * info_[mode].VerticalResolution, {});
  // The assign above may have moved the pixels, so the address is published again on each mode
  // set; a base that a caller kept from an earlier mode may be stale. For 800x600 the frame holds
  // 480000 pixels of 4 bytes, a size of 1920000.
  mode_.FrameBufferBase = reinterpret_cast<EFI_PHYSICAL_ADDRESS>(frame_.data());
  mode_.FrameBufferSize = frame_.size() * sizeof(EFI_GRAPHICS_OUTPUT_BLT_PIXEL);
}

// Compares by subtraction rather than by x + width, which could wrap for huge UINTN values; the
// test of x comes first so that the subtraction cannot go below zero. On an 800 pixel wide mode, x
// 700 with width 100 fits (100 <= 100) and width 101 does not.
bool GraphicsOutput::FitsScreen(UINTN x, UINTN y, UINTN width, UINTN height) const {
  const EFI_GRAPHICS_OUTPUT_MODE_INFORMATION& info = CurrentMode();
  return x <= info.HorizontalResolution && width <= info.HorizontalResolution - x && y <= info.VerticalResolution &&
         height <= info.VerticalResolution - y;
}

EFI_STATUS EFIAPI GraphicsOutput::QueryMode(EFI_GRAPHICS_OUTPUT_PROTOCOL* This, UINT32 ModeNumber, UINTN* SizeOfInfo,
                                            EFI_GRAPHICS_OUTPUT_MODE_INFORMATION** Info) {
  if (This == nullptr || SizeOfInfo == nullptr || Info == nullptr) return EFI_INVALID_PARAMETER;
  GraphicsOutput& model = From(This);
  if (ModeNumber >= model.mode_.MaxMode) return EFI_INVALID_PARAMETER;
  // The caller owns the copy and returns it with FreePool.
  void* copy = nullptr;
  EFI_STATUS status = model.firmware_.BootServices()->AllocatePool(EfiBootServicesData,
                                                                   sizeof(EFI_GRAPHICS_OUTPUT_MODE_INFORMATION), &copy);
  // On failure the caller's SizeOfInfo and Info are left as they were; they are written only once
  // the copy is filled.
  if (EFI_ERROR(status)) return status;
  std::memcpy(copy, &model.info_[ModeNumber], sizeof(EFI_GRAPHICS_OUTPUT_MODE_INFORMATION));
  *SizeOfInfo = sizeof(EFI_GRAPHICS_OUTPUT_MODE_INFORMATION);
  *Info = static_cast<EFI_GRAPHICS_OUTPUT_MODE_INFORMATION*>(copy);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI GraphicsOutput::SetMode(EFI_GRAPHICS_OUTPUT_PROTOCOL* This, UINT32 ModeNumber) {
  GraphicsOutput& model = From(This);
  if (ModeNumber >= model.mode_.MaxMode) return EFI_UNSUPPORTED;
  // Setting the mode the display is already in also blanks the frame and adds a log entry. The
  // entry is made after the switch, so CurrentMode gives the new size.
  model.EnterMode(ModeNumber);
  const EFI_GRAPHICS_OUTPUT_MODE_INFORMATION& info = model.CurrentMode();
  model.firmware_.Effects().Record(EffectKind::DisplayModeSet, model.firmware_.HandleName(model.handle_) +
                                                                   " graphics mode " + std::to_string(ModeNumber) +
                                                                   " (" + std::to_string(info.HorizontalResolution) +
                                                                   "x" + std::to_string(info.VerticalResolution) + ")");
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI GraphicsOutput::Blt(EFI_GRAPHICS_OUTPUT_PROTOCOL* This, EFI_GRAPHICS_OUTPUT_BLT_PIXEL* BltBuffer,
                                      EFI_GRAPHICS_OUTPUT_BLT_OPERATION BltOperation, UINTN SourceX, UINTN SourceY,
                                      UINTN DestinationX, UINTN DestinationY, UINTN Width, UINTN Height, UINTN Delta) {
  GraphicsOutput& model = From(This);
  if (Width == 0 || Height == 0) return EFI_INVALID_PARAMETER;
  if (BltOperation != EfiBltVideoToVideo && BltBuffer == nullptr) return EFI_INVALID_PARAMETER;
  // Delta is the byte length of one row of the caller's buffer; 0 means rows of Width pixels.
  UINTN buffer_stride = Delta == 0 ? Width : Delta / sizeof(EFI_GRAPHICS_OUTPUT_BLT_PIXEL);
  // Both strides count pixels, not bytes: a Delta of 400 is a buffer row of 100 pixels. The screen
  // rectangle is checked below, but the extent of the caller's buffer is not known here, so it
  // must hold every row addressed.
  UINTN screen_stride = model.CurrentMode().PixelsPerScanLine;
  EFI_GRAPHICS_OUTPUT_BLT_PIXEL* screen = model.frame_.data();

  switch (BltOperation) {
    case EfiBltVideoFill:
      if (!model.FitsScreen(DestinationX, DestinationY, Width, Height)) return EFI_INVALID_PARAMETER;
      for (UINTN row = 0; row < Height; ++row) {
        // A fill reads a single pixel of the buffer; the source coordinates and Delta play no
        // part.
        std::fill_n(screen + (DestinationY + row) * screen_stride + DestinationX, Width, BltBuffer[0]);
      }
      return EFI_SUCCESS;
    case EfiBltVideoToBltBuffer:
      if (!model.FitsScreen(SourceX, SourceY, Width, Height)) return EFI_INVALID_PARAMETER;
      for (UINTN row = 0; row < Height; ++row) {
        // A pixel's index is row * stride + column: at a screen stride of 1024, SourceX 10 and
        // SourceY 2 start at 2 * 1024 + 10 = 2058. The destination coordinates here count within
        // the caller's buffer, so they are not held to the screen's limits.
        std::copy_n(screen + (SourceY + row) * screen_stride + SourceX, Width,
                    BltBuffer + (DestinationY + row) * buffer_stride + DestinationX);
      }
      return EFI_SUCCESS;
    case EfiBltBufferToVideo:
      if (!model.FitsScreen(DestinationX, DestinationY, Width, Height)) return EFI_INVALID_PARAMETER;
      for (UINTN row = 0; row < Height; ++row) {
        std::copy_n(BltBuffer + (SourceY + row) * buffer_stride + SourceX, Width,
                    screen + (DestinationY + row) * screen_stride + DestinationX);
      }
      return EFI_SUCCESS;
    case EfiBltVideoToVideo: {
      // Both rectangles are checked before a pixel moves, so a refused call leaves the screen
      // unchanged. Passing the check also bounds Width * Height by the size of the frame.
      if (!model.FitsScreen(SourceX, SourceY, Width, Height) ||
          !model.FitsScreen(DestinationX, DestinationY, Width, Height)) {
        return EFI_INVALID_PARAMETER;
      }
      // The rectangles may overlap: go through a copy, as a scroll does.
      std::vector<EFI_GRAPHICS_OUTPUT_BLT_PIXEL> rectangle(Width * Height);
      for (UINTN row = 0; row < Height; ++row) {
        std::copy_n(screen + (SourceY + row) * screen_stride + SourceX, Width, rectangle.data() + row * Width);
      }
      for (UINTN row = 0; row < Height; ++row) {
        std::copy_n(rectangle.data() + row * Width, Width,
                    screen + (DestinationY + row) * screen_stride + DestinationX);
      }
      return EFI_SUCCESS;
    }
    default: return EFI_INVALID_PARAMETER;
  }
}

}  // namespace sim
