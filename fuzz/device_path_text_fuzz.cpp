// Device paths reach the text form from variables and firmware: arbitrary bytes must print
// without reading past their end, and whatever prints or parses must come back unchanged.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/protocols/device_path.h"
#include "sim/text/device_path_text.h"

namespace {

// The bytes up to and including the end node when `data` is a well-formed path, else 0: an
// account of well-formedness kept apart from the printer's own.
size_t WellFormedSize(const uint8_t* data, size_t size) {
  for (size_t offset = 0; size - offset >= 4;) {
    const uint8_t* node = data + offset;
    size_t length = node[2] | node[3] << 8;
    bool end = node[0] == END_DEVICE_PATH_TYPE &&
               (node[1] == END_ENTIRE_DEVICE_PATH_SUBTYPE || node[1] == END_INSTANCE_DEVICE_PATH_SUBTYPE);
    if (length < 4 || length > size - offset || (end && length != 4)) return 0;
    offset += length;
    if (end && node[1] == END_ENTIRE_DEVICE_PATH_SUBTYPE) return offset;
  }
  return 0;
}

void Require(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The bytes as a binary path: a well-formed one prints to text that parses to it again.
  std::string text = sim::DevicePathToText(reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(data), size);
  if (size_t path_size = WellFormedSize(data, size)) {
    sim::ParsedDevicePath reparsed = sim::TryParseDevicePath(text);
    Require(reparsed.ok() && reparsed.bytes == std::vector<uint8_t>(data, data + path_size));
  }

  // The bytes as text: what parses is a well-formed path that prints to text with the same bytes.
  sim::ParsedDevicePath parsed = sim::TryParseDevicePath(std::string_view(reinterpret_cast<const char*>(data), size));
  if (parsed.ok()) {
    Require(WellFormedSize(parsed.bytes.data(), parsed.bytes.size()) == parsed.bytes.size());
    sim::ParsedDevicePath again = sim::TryParseDevicePath(sim::DevicePathToText(parsed.bytes));
    Require(again.ok() && again.bytes == parsed.bytes);
  }
  return 0;
}
