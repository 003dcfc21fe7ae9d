// MIPI SyS-T messages as a trace tool reads them off the STP packets of each master and channel:
// a time-stamped data packet (D32TS or D32MTS) carries the 32-bit header and starts a message,
// the data packets after it carry its bytes, little-endian, and FLAG ends it.
//
// After the header come, each when its header bit says so: the origin GUID (bit 23), a 32-bit
// message counter (bit 7), a location (bit 8: a format byte, then a 64-bit address if its bit 0
// is set, else a 32-bit one), the payload length (bit 9, 16 bits), a 64-bit time stamp (bit
// 11), the payload, and a CRC-32 (bit 10) of every byte before it, header included, checked with
// zlib.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/guid.h"
#include "sim/hardware/trace_hub.h"

namespace sim {

struct SysTMessage {
  enum class Checksum { None, Good, Bad };

  unsigned master = 0;
  unsigned channel = 0;
  std::optional<uint32_t> header;  // none for data that came before any header
  unsigned type = 0;               // 2: a string
  unsigned severity = 0;
  unsigned unit = 0;
  unsigned origin = 0;
  unsigned subtype = 0;
  std::optional<EFI_GUID> guid;
  std::optional<uint32_t> counter;
  std::optional<uint64_t> location;
  std::optional<uint16_t> length;
  std::optional<uint64_t> timestamp;
  std::vector<uint8_t> payload;
  Checksum checksum = Checksum::None;
  // What does not fit the format: a message cut short, a length that disagrees with its payload,
  // a message that no FLAG ended, ...
  std::vector<std::string> problems;

  // The payload up to its first NUL, as the text of a string message.
  std::string Text() const;
};

inline constexpr unsigned kSysTTypeString = 2;

// Every message of every channel, in the order their first packets came.
std::vector<SysTMessage> DecodeSysT(const std::vector<StpPacket>& packets);

}  // namespace sim
