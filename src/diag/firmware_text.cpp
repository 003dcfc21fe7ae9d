#include "diag/firmware_text.h"

#include "diag/format_args.h"
#include "diag/format_engine.h"
#include "diag/status_names.h"
#include "lib/unaligned.h"

namespace pcm {
namespace {

template <typename... Args>
Text Render(FirmwareTextScratch& scratch, const CHAR8* format, Args... args) {
  return {scratch, 1, FormatOwnTemplate(scratch, kFirmwareTextSize, format, FormatArgPack<Args...>(args...).View())};
}

}  // namespace

// GUIDs and times are read byte by byte: the record may stand at any address.

Text GuidText(const EFI_GUID* guid, FirmwareTextScratch& scratch) {
  if (guid == nullptr) return LiteralText("<null guid>");
  const UINT8* bytes = reinterpret_cast<const UINT8*>(guid);
  return Render(scratch, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", LoadU32(bytes), LoadU16(bytes + 4),
                LoadU16(bytes + 6), bytes[8], bytes[9], bytes[10], bytes[11], bytes[12], bytes[13], bytes[14],
                bytes[15]);
}

Text TimeText(const EFI_TIME* time, FirmwareTextScratch& scratch) {
  if (time == nullptr) return LiteralText("<null time>");
  // Year (16-bit), month, day, hour and minute lead the record; nothing after them is shown.
  const UINT8* bytes = reinterpret_cast<const UINT8*>(time);
  return Render(scratch, "%02d/%02d/%04d  %02d:%02d", bytes[2], bytes[3], LoadU16(bytes), bytes[4], bytes[5]);
}

Text StatusText(EFI_STATUS status, FirmwareTextScratch& scratch) {
  const CHAR8* name = StatusName(status);
  if (name != nullptr) return MeasuredText(name, 1, kUnbounded);
  return Render(scratch, "%08X", status);
}

}  // namespace pcm
