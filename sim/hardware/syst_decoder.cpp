/*
 * Turns a stream of trace packets into SyS-T messages in two passes. DecodeSysT first gathers
 * bytes by master and channel, which separates interleaved streams: a time-stamped or marked data
 * packet opens a message, plain data extends it and a FLAG ends it. Parse then splits each
 * collected message into header bits, optional fields, payload and checksum. Faults found in a
 * message go into its problem list and the message is still returned, in the order in which the
 * messages began.
 */
#include "sim/hardware/syst_decoder.h"

#include <zlib.h>

#include <cstring>
#include <map>
#include <utility>

namespace sim {

namespace {

constexpr uint32_t kCounterBit = 1u << 7;
constexpr uint32_t kLocationBit = 1u << 8;
constexpr uint32_t kLengthBit = 1u << 9;
constexpr uint32_t kChecksumBit = 1u << 10;
constexpr uint32_t kTimestampBit = 1u << 11;
constexpr uint32_t kGuidBit = 1u << 23;
constexpr uint8_t kLocation64Bit = 0x01;

// The bytes of one message as the packets brought them.
struct Collected {
  unsigned master;
  unsigned channel;
  // Empty when plain data arrived with no message open on its stream.
  std::optional<uint32_t> header;
  std::vector<uint8_t> bytes;  // after the header
  bool ended = false;
};

// Lowest byte first, whatever the host's order: 0x1234 at width 2 appends 0x34, then 0x12.
void Append(std::vector<uint8_t>& bytes, uint64_t value, unsigned width_bytes) {
  for (unsigned i = 0; i < width_bytes; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Reads the fields of a message in order, noting where it ends too soon.
class FieldReader {
 public:
  // Keeps references to both arguments, so they must outlive the reader.
  FieldReader(const std::vector<uint8_t>& bytes, SysTMessage& message) : bytes_(bytes), message_(message) {}

  // The next `width` bytes as a little-endian number; nullopt, and a problem, when they are not there.
  std::optional<uint64_t> Number(unsigned width, const char* field) {
    if (!Have(width, field)) return std::nullopt;
    uint64_t value = 0;
    for (unsigned i = 0; i < width; ++i) value |= uint64_t{bytes_[position_ + i]} << (8 * i);
    position_ += width;
    return value;
  }

  std::optional<EFI_GUID> Guid() {
    if (!Have(sizeof(EFI_GUID), "origin GUID")) return std::nullopt;
    EFI_GUID guid;
    std::memcpy(&guid, bytes_.data() + position_, sizeof guid);
    position_ += sizeof guid;
    return guid;
  }

  size_t Position() const { return position_; }
  bool Failed() const { return failed_; }

 private:
  // The first shortage sets a lasting failure: later fields then yield nullopt without a further
  // problem, and none is read from a wrong position.
  bool Have(size_t width, const char* field) {
    if (failed_) return false;
    // The position advances only after this check succeeds, so it stays within the size and the
    // subtraction cannot wrap.
    if (bytes_.size() - position_ >= width) return true;
    message_.problems.push_back(std::string("the message ends inside its ") + field);
    failed_ = true;
    return false;
  }

  const std::vector<uint8_t>& bytes_;
  SysTMessage& message_;
  size_t position_ = 0;
  bool failed_ = false;
};

// Needs a header and a reader that has not failed. The payload is what lies between the last field
// and the checksum, if there is one: 20 bytes with 6 of fields and a 4-byte checksum leave 10.
void ReadPayload(const Collected& collected, FieldReader& fields, SysTMessage& message) {
  const std::vector<uint8_t>& bytes = collected.bytes;
  size_t checksum_bytes = (*message.header & kChecksumBit) != 0 ? 4 : 0;
  size_t rest = bytes.size() - fields.Position();
  if (rest < checksum_bytes) {
    message.problems.push_back("the message ends inside its checksum");
    return;
  }
  size_t payload_bytes = rest - checksum_bytes;
  // A wrong length is only noted; the payload is still cut by the bytes that came.
  if (message.length && *message.length != payload_bytes) {
    message.problems.push_back("its length says " + std::to_string(*message.length) + " payload bytes, but " +
                               std::to_string(payload_bytes) + " came");
  }
  auto payload = bytes.begin() + static_cast<std::ptrdiff_t>(fields.Position());
  message.payload.assign(payload, payload + static_cast<std::ptrdiff_t>(payload_bytes));
  if (checksum_bytes == 0) return;

  uint32_t carried = 0;
  for (size_t i = 0; i < 4; ++i) carried |= uint32_t{bytes[bytes.size() - 4 + i]} << (8 * i);
  // The CRC covers the header too, which is held apart from the other bytes, so it is put back in
  // front. The last four bytes are the carried checksum and stay out of the sum.
  std::vector<uint8_t> summed;
  Append(summed, *message.header, 4);
  summed.insert(summed.end(), bytes.begin(), bytes.end() - 4);
  uLong crc = crc32(crc32(0, nullptr, 0), summed.data(), static_cast<uInt>(summed.size()));
  message.checksum = crc == carried ? SysTMessage::Checksum::Good : SysTMessage::Checksum::Bad;
}

SysTMessage Parse(const Collected& collected) {
  SysTMessage message;
  message.master = collected.master;
  message.channel = collected.channel;
  message.header = collected.header;
  if (!collected.ended) message.problems.push_back("no FLAG ended the message");
  // Without a header nothing says which fields are present, so the bytes are handed over whole as
  // payload.
  if (!message.header) {
    message.problems.push_back("data came before any time-stamped header");
    message.payload = collected.bytes;
    return message;
  }
  uint32_t header = *message.header;
  // For example, 0x02000142 gives type 2, severity 4 and subtype 2, with the location bit set.
  message.type = header & 0xF;
  message.severity = header >> 4 & 0x7;
  message.unit = header >> 12 & 0xF;
  message.origin = header >> 16 & 0x7F;
  message.subtype = header >> 24 & 0x3F;

  // The reads below must keep this order, since each field starts where the one before it ended
  // and an absent field takes no bytes.
  FieldReader fields(collected.bytes, message);
  if (header & kGuidBit) message.guid = fields.Guid();
  if (header & kCounterBit) message.counter = fields.Number(4, "counter");
  if (header & kLocationBit) {
    // Bit 0 of the format byte chooses an 8-byte location over a 4-byte one.
    std::optional<uint64_t> format = fields.Number(1, "location format");
    if (format) message.location = fields.Number((*format & kLocation64Bit) != 0 ? 8 : 4, "location");
  }
  if (header & kLengthBit) {
    std::optional<uint64_t> length = fields.Number(2, "length");
    if (length) message.length = static_cast<uint16_t>(*length);
  }
  if (header & kTimestampBit) message.timestamp = fields.Number(8, "time stamp");
  // After a failed field the payload's start is unknown, so payload and checksum are left unread.
  if (!fields.Failed()) ReadPayload(collected, fields, message);
  return message;
}

}  // namespace

std::string SysTMessage::Text() const {
  std::string text(payload.begin(), payload.end());
  // Without a NUL, find returns npos and substr keeps the whole payload.
  return text.substr(0, text.find('\0'));
}

std::vector<SysTMessage> DecodeSysT(const std::vector<StpPacket>& packets) {
  std::vector<Collected> collected;
  // Holds indices rather than pointers, because `collected` may move its elements as it grows.
  std::map<std::pair<unsigned, unsigned>, size_t> open;  // by master and channel
  for (const StpPacket& packet : packets) {
    auto stream = std::make_pair(packet.master, packet.channel);
    auto current = open.find(stream);
    switch (packet.kind) {
      case StpPacketKind::DataTimestamped:
      case StpPacketKind::DataMarked:
        // Replaces the entry of a message still open on this stream. That message stays in
        // `collected` with `ended` false, and Parse reports the missing FLAG.
        open[stream] = collected.size();
        collected.push_back({packet.master, packet.channel, static_cast<uint32_t>(packet.value), {}});
        break;
      case StpPacketKind::Data:
        // Data with no open message starts one without a header, so its bytes are kept and later
        // data on the stream joins them.
        if (current == open.end()) {
          current = open.emplace(stream, collected.size()).first;
          collected.push_back({packet.master, packet.channel, std::nullopt, {}});
        }
        Append(collected[current->second].bytes, packet.value, packet.width_bytes);
        break;
      case StpPacketKind::Flag:
        if (current == open.end()) break;  // an empty message: nothing to show
        collected[current->second].ended = true;
        // Once closed, the stream has no open message, so further plain data cannot extend the
        // finished one.
        open.erase(current);
        break;
      case StpPacketKind::Unknown: break;  // no packet a trace tool would see
    }
  }
  std::vector<SysTMessage> messages;
  messages.reserve(collected.size());
  for (const Collected& message : collected) messages.push_back(Parse(message));
  return messages;
}

}  // namespace sim
