// Device paths in the UEFI text form ("PciRoot(0x0)/Pci(0x1F,0x0)/Serial(0x0)/Uart(115200,8,N,1)"),
// so that scenarios, tests and failure messages read as firmware engineers write paths.
//
// Nodes are separated by '/', instances by ','. Numbers are printed in hex (0x1F) except
// where the text form uses decimal (baud rate, data bits, partition number); either base is
// accepted when parsing. Printing is exact: a node whose bytes a named form cannot reproduce
// (odd length, reserved bits set, unknown type) is printed as Path(Type,SubType,HexData), so
// the printed text always parses back to the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/protocols/device_path.h"

namespace sim {

struct ParsedDevicePath {
  std::vector<uint8_t> bytes;  // the path with its end node; empty when the text was refused
  std::string error;           // why the text was refused; empty on success
  bool ok() const { return error.empty(); }
};

// Never throws. The empty text is the path that holds only its end node.
ParsedDevicePath TryParseDevicePath(std::string_view text);

// For text the caller wrote itself (tests, scenarios): throws std::invalid_argument with the
// reason when the text is malformed.
std::vector<uint8_t> ParseDevicePath(std::string_view text);

// Reads at most `max_bytes` bytes. A node whose Length is below 4 or runs past `max_bytes`,
// an end node whose Length is not 4, or a path that stops without an end node is printed as
// a "<malformed ...>" marker, which ends the text.
std::string DevicePathToText(const EFI_DEVICE_PATH_PROTOCOL* path, size_t max_bytes);
std::string DevicePathToText(const std::vector<uint8_t>& path);

// Why `path` is not one well-formed device path that fills it exactly ("at byte 12: node Length
// 3", "2 bytes after the end node"); empty when it is.
std::string DevicePathProblem(const std::vector<uint8_t>& path);

// The instances of a path in text form, in order; none for a path of only its end node. Of a
// malformed path, the instances as far as they could be read.
std::vector<std::string> DevicePathInstanceTexts(const std::vector<uint8_t>& path);

}  // namespace sim
