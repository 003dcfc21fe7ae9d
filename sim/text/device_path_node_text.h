// The text form of single device path nodes; sim/device_path_text.h builds whole paths on it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

// `node` is one whole node, header included, of at least 4 bytes, that is not an end node.
std::string DeviceNodeToText(std::span<const uint8_t> node);

// Appends the node spelled `name(args...)` to `path`. A bare node text (no parentheses) is
// a file path: pass it as the single argument of "File". False, with `error` set, when the
// name is unknown or an argument does not fit the node.
bool AppendDeviceNode(std::string_view name, std::span<const std::string_view> arg_texts, std::vector<uint8_t>& path,
                      std::string& error);

}  // namespace sim
