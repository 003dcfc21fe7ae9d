// A display's EFI_GRAPHICS_OUTPUT_PROTOCOL with a list of modes, mode information and a
// frame buffer in host memory that Blt draws into. Every mode set is recorded as a
// DisplayModeSet effect naming the handle.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/protocols/graphics_output.h"
#include "sim/core/firmware.h"

namespace sim {

struct Resolution {
  UINT32 width;
  UINT32 height;
};

class GraphicsOutput {
 public:
  // Installs the protocol on `handle`, in mode 0. There must be at least one mode.
  GraphicsOutput(Firmware& firmware, EFI_HANDLE handle, const std::vector<Resolution>& modes);
  GraphicsOutput(const GraphicsOutput&) = delete;
  GraphicsOutput& operator=(const GraphicsOutput&) = delete;

  EFI_GRAPHICS_OUTPUT_PROTOCOL* Protocol() { return &record_.protocol; }
  const EFI_GRAPHICS_OUTPUT_MODE_INFORMATION& CurrentMode() const { return info_[mode_.Mode]; }
  UINT32 ModeNumber() const { return mode_.Mode; }
  EFI_GRAPHICS_OUTPUT_BLT_PIXEL Pixel(UINT32 x, UINT32 y) const {
    return frame_.at(y * CurrentMode().PixelsPerScanLine + x);
  }

 private:
  struct Record {
    EFI_GRAPHICS_OUTPUT_PROTOCOL protocol;
    GraphicsOutput* model;
  };
  static GraphicsOutput& From(EFI_GRAPHICS_OUTPUT_PROTOCOL* This) { return *reinterpret_cast<Record*>(This)->model; }

  [[nodiscard]] static EFI_STATUS EFIAPI QueryMode(EFI_GRAPHICS_OUTPUT_PROTOCOL* This, UINT32 ModeNumber,
                                                   UINTN* SizeOfInfo, EFI_GRAPHICS_OUTPUT_MODE_INFORMATION** Info);
  [[nodiscard]] static EFI_STATUS EFIAPI SetMode(EFI_GRAPHICS_OUTPUT_PROTOCOL* This, UINT32 ModeNumber);
  [[nodiscard]] static EFI_STATUS EFIAPI Blt(EFI_GRAPHICS_OUTPUT_PROTOCOL* This,
                                             EFI_GRAPHICS_OUTPUT_BLT_PIXEL* BltBuffer,
                                             EFI_GRAPHICS_OUTPUT_BLT_OPERATION BltOperation, UINTN SourceX,
                                             UINTN SourceY, UINTN DestinationX, UINTN DestinationY, UINTN Width,
                                             UINTN Height, UINTN Delta);

  void EnterMode(UINT32 mode);
  bool FitsScreen(UINTN x, UINTN y, UINTN width, UINTN height) const;

  Firmware& firmware_;
  EFI_HANDLE handle_;
  Record record_;
  EFI_GRAPHICS_OUTPUT_PROTOCOL_MODE mode_;
  std::vector<EFI_GRAPHICS_OUTPUT_MODE_INFORMATION> info_;
  std::vector<EFI_GRAPHICS_OUTPUT_BLT_PIXEL> frame_;
};

}  // namespace sim
