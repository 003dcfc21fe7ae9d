#include "diag/firmware_text.h"

#include "diag/format.h"
#include "diag/status_names.h"
#include "lib/unaligned.h"

namespace pcm {

// GUIDs and times are read byte by byte: the record may stand at any address.

const CHAR8* GuidText(const EFI_GUID* guid, FirmwareTextScratch& scratch) {
  if (guid == nullptr) return "<null guid>";
  const UINT8* bytes = reinterpret_cast<const UINT8*>(guid);
  FormatToBuffer(scratch, kFirmwareTextSize, "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", LoadU32(bytes),
                 LoadU16(bytes + 4), LoadU16(bytes + 6), bytes[8], bytes[9], bytes[10], bytes[11], bytes[12], bytes[13],
                 bytes[14], bytes[15]);
  return scratch;
}

const CHAR8* TimeText(const EFI_TIME* time, FirmwareTextScratch& scratch) {
  if (time == nullptr) return "<null time>";
  // Year (16-bit), month, day, hour and minute lead the record; nothing after them is shown.
  const UINT8* bytes = reinterpret_cast<const UINT8*>(time);
  FormatToBuffer(scratch, kFirmwareTextSize, "%02d/%02d/%04d  %02d:%02d", bytes[2], bytes[3], LoadU16(bytes), bytes[4],
                 bytes[5]);
  return scratch;
}

const CHAR8* StatusText(EFI_STATUS status, FirmwareTextScratch& scratch) {
  const CHAR8* name = StatusName(status);
  if (name != nullptr) return name;
  FormatToBuffer(scratch, kFirmwareTextSize, "%08X", status);
  return scratch;
}

}  // namespace pcm
