#include "diag/scatter_write.h"

#include "diag/crc32.h"
#include "diag/syst_header.h"
#include "lib/unaligned.h"

namespace pcm {

namespace {

// Sends items of 1, 2, 4 or 8 bytes as the packet of their width, feeding their bytes to the
// checksum when the message carries one.
class PacketSender {
 public:
  PacketSender(TraceHandle* handle, bool checksum)
      : handle_(handle), output_(handle->state->output), checksum_(checksum) {}

  // The header's four bytes as D32TS.
  void Header(const UINT8* bytes) {
    output_.write_d32_ts(handle_, LoadU32(bytes));
    Sum(bytes, 4);
  }

  void Item(const UINT8* bytes, UINT8 width) {
    switch (width) {
      case 1: output_.write_d8(handle_, bytes[0]); break;
      case 2: output_.write_d16(handle_, LoadU16(bytes)); break;
      case 4: output_.write_d32(handle_, LoadU32(bytes)); break;
      case 8: output_.write_d64(handle_, LoadU64(bytes)); break;
    }
    Sum(bytes, width);
  }

  // As many D64s as fit, then the rest in one D32, D16 and D8 at most.
  void Bytes(const UINT8* bytes, UINT64 count) {
    for (; count >= 8; bytes += 8, count -= 8) Item(bytes, 8);
    constexpr UINT8 kTailWidths[] = {4, 2, 1};
    for (UINT8 width : kTailWidths) {
      if (count < width) continue;
      Item(bytes, width);
      bytes += width;
      count -= width;
    }
  }

  void End() {
    if (checksum_) output_.write_d32(handle_, ~crc_);
    output_.write_flag(handle_);
  }

 private:
  // The item's bytes in memory order, least significant first.
  void Sum(const UINT8* bytes, UINT8 width) {
    if (!checksum_) return;
    if (width == 8) {
      crc_ = Crc32Update64(crc_, LoadU64(bytes));
      return;
    }
    for (UINT8 i = 0; i < width; ++i) crc_ = Crc32Update8(crc_, bytes[i]);
  }

  TraceHandle* handle_;
  const TraceOutputOps& output_;
  bool checksum_;
  UINT32 crc_ = kCrc32Initial;
};

}  // namespace

void TraceScatterWrite(TraceHandle* handle, const ScatterEntry* program, const MessageDescriptor* descriptor) {
  PacketSender sender(handle, (handle->tag & kSysTChecksum) != 0);
  const auto* fields = reinterpret_cast<const UINT8*>(descriptor);
  sender.Header(fields + offsetof(MessageDescriptor, header));
  for (const ScatterEntry* entry = program; entry->size_code != kScatterEnd; ++entry) {
    const UINT8* from = fields + entry->offset;
    switch (entry->size_code) {
      case 1:
      case 2:
      case 4:
      case 8:
        for (UINT64 i = 0; i < entry->count; ++i) sender.Item(from + i * entry->size_code, entry->size_code);
        break;
      case kScatterByAddress:
        sender.Bytes(reinterpret_cast<const UINT8*>(static_cast<UINTN>(LoadU64(from))), entry->count);
        break;
      default: break;  // a size the writer does not know is skipped
    }
  }
  sender.End();
}

}  // namespace pcm
