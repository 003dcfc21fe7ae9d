/*
 * Turns path text into bytes and bytes back into text. Parsing splits the text at ',' into
 * instances and each instance at '/' into nodes, hands each node's name and arguments to
 * AppendDeviceNode, and writes the end nodes itself. Reading goes through one bounded walk that
 * checks a node before its contents are used and records the instance texts, the end offset and
 * the reason it stopped; printing, checking and listing instances take what they need from that
 * record. Nothing is kept between calls.
 */
#include "sim/text/device_path_text.h"

#include <span>
#include <stdexcept>

#include "sim/text/device_path_node_text.h"

namespace sim {

namespace {

// Splits at `separator` where it stands outside parentheses and quotes.
bool SplitTopLevel(std::string_view text, char separator, std::vector<std::string_view>& parts, std::string& error) {
  int depth = 0;
  bool quoted = false;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '"') {
      // Inside quotes neither parentheses nor separators count, so a quoted ',' or ')' stays part
      // of its argument.
      quoted = !quoted;
    } else if (quoted) {
      continue;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')') {
      if (depth-- == 0) {
        error = "\"" + std::string(text) + "\": ')' without its '('";
        return false;
      }
    } else if (c == separator && depth == 0) {
      parts.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  if (quoted || depth != 0) {
    error = "\"" + std::string(text) + "\": " + (quoted ? "unterminated quote" : "'(' without its ')'");
    return false;
  }
  // The last part is added even when empty, so n separators give n + 1 parts: "A(1,2),B" split at
  // ',' gives "A(1,2)" and "B", and empty text gives one empty part.
  parts.push_back(text.substr(start));
  return true;
}

bool AppendNodeText(std::string_view text, std::vector<uint8_t>& path, std::string& error) {
  size_t open = text.find('(');
  bool parsed;
  if (open == std::string_view::npos) {
    std::string_view file_path[] = {text};
    parsed = AppendDeviceNode("File", file_path, path, error);
  } else if (text.back() != ')') {
    error = "text after the closing ')'";
    parsed = false;
  } else {
    // Runs from the first '(' to the final ')'. For "A(1)(2)" that leaves "1)(2", which
    // SplitTopLevel refuses for its unmatched ')'.
    std::string_view inner = text.substr(open + 1, text.size() - open - 2);
    std::vector<std::string_view> args;
    // Empty parentheses must mean no arguments; SplitTopLevel would report one empty argument.
    parsed = (inner.empty() || SplitTopLevel(inner, ',', args, error)) &&
             AppendDeviceNode(text.substr(0, open), args, path, error);
  }
  if (!parsed) error = "node \"" + std::string(text) + "\": " + error;
  return parsed;
}

// An empty instance has no nodes, as before a leading ',' or after a trailing one.
bool AppendInstanceText(std::string_view instance, std::vector<uint8_t>& path, std::string& error) {
  std::vector<std::string_view> nodes;
  // Must come before the split, which would yield one empty node and have the instance refused.
  if (instance.empty()) return true;
  if (!SplitTopLevel(instance, '/', nodes, error)) return false;
  for (std::string_view node : nodes) {
    if (node.empty()) {
      error = "empty node in \"" + std::string(instance) + "\"";
      return false;
    }
    if (!AppendNodeText(node, path, error)) return false;
  }
  return true;
}

void AppendEndNode(std::vector<uint8_t>& path, UINT8 subtype) {
  path.insert(path.end(), {END_DEVICE_PATH_TYPE, subtype, END_DEVICE_PATH_LENGTH, 0});
}

// Length is little-endian at bytes 2 and 3: 0x0C, 0x00 is 12. Reading by byte needs no alignment;
// the caller must know that 4 bytes are there.
uint16_t NodeLength(const uint8_t* node) { return static_cast<uint16_t>(node[2] | node[3] << 8); }

bool IsEndNode(const uint8_t* node, UINT8 subtype) { return node[0] == END_DEVICE_PATH_TYPE && node[1] == subtype; }

// Why the node at `offset` cannot be read within `max_bytes`; empty when it can.
std::string NodeProblem(const uint8_t* path, size_t offset, size_t max_bytes) {
  // Cannot wrap: the walk advances by lengths already checked against the bytes left, so offset is
  // at most max_bytes.
  size_t left = max_bytes - offset;
  if (left == 0) return "no end node";
  if (left < sizeof(EFI_DEVICE_PATH_PROTOCOL)) return std::to_string(left) + " bytes left, too few for a node";
  const uint8_t* node = path + offset;
  size_t length = NodeLength(node);
  // A Length of 0 would also keep the walk at the same offset forever.
  if (length < sizeof(EFI_DEVICE_PATH_PROTOCOL)) return "node Length " + std::to_string(length);
  if (length > left) return "node Length " + std::to_string(length) + " runs past the path's end";
  bool end_node = IsEndNode(node, END_ENTIRE_DEVICE_PATH_SUBTYPE) || IsEndNode(node, END_INSTANCE_DEVICE_PATH_SUBTYPE);
  if (end_node && length != END_DEVICE_PATH_LENGTH) return "end node Length " + std::to_string(length);
  return {};
}

// A path read node by node: its instances in text form, up to its end node or to the first
// node that cannot be read.
struct WalkedPath {
  // Starts with one empty instance, so back() is valid from the first node on and a path of just
  // an end node still has an entry.
  std::vector<std::string> instances{""};
  size_t end = 0;       // bytes through the end node; with a problem, the offset of the node at fault
  std::string problem;  // why the walk stopped short of an end node
};

WalkedPath WalkPath(const uint8_t* bytes, size_t max_bytes) {
  WalkedPath walk;
  for (size_t offset = 0;; offset += NodeLength(bytes + offset)) {
    walk.end = offset;
    walk.problem = NodeProblem(bytes, offset, max_bytes);
    if (!walk.problem.empty()) return walk;
    const uint8_t* node = bytes + offset;
    if (IsEndNode(node, END_ENTIRE_DEVICE_PATH_SUBTYPE)) {
      walk.end += END_DEVICE_PATH_LENGTH;
      return walk;
    }
    if (IsEndNode(node, END_INSTANCE_DEVICE_PATH_SUBTYPE)) {
      walk.instances.emplace_back();
    } else {
      std::string& instance = walk.instances.back();
      instance += (instance.empty() ? "" : "/") + DeviceNodeToText(std::span(node, NodeLength(node)));
    }
  }
}

}  // namespace

ParsedDevicePath TryParseDevicePath(std::string_view text) {
  ParsedDevicePath result;
  std::vector<std::string_view> instances;
  bool parsed = SplitTopLevel(text, ',', instances, result.error);
  for (size_t i = 0; parsed && i < instances.size(); ++i) {
    // Goes between instances, so a leading ',' makes the path begin with an instance end node.
    if (i > 0) AppendEndNode(result.bytes, END_INSTANCE_DEVICE_PATH_SUBTYPE);
    parsed = AppendInstanceText(instances[i], result.bytes, result.error);
  }
  if (!parsed) {
    result.bytes.clear();
    return result;
  }
  AppendEndNode(result.bytes, END_ENTIRE_DEVICE_PATH_SUBTYPE);
  return result;
}

std::vector<uint8_t> ParseDevicePath(std::string_view text) {
  ParsedDevicePath parsed = TryParseDevicePath(text);
  if (!parsed.ok()) throw std::invalid_argument("device path \"" + std::string(text) + "\": " + parsed.error);
  return std::move(parsed.bytes);
}

std::string DevicePathToText(const EFI_DEVICE_PATH_PROTOCOL* path, size_t max_bytes) {
  if (path == nullptr) return "<no device path>";
  WalkedPath walk = WalkPath(reinterpret_cast<const uint8_t*>(path), max_bytes);
  if (!walk.problem.empty()) {
    std::string& last = walk.instances.back();
    // The marker takes the place of the next node, after a '/' if the instance already has text,
    // and the nodes read before it stay visible.
    last += (last.empty() ? "" : "/") + ("<malformed at byte " + std::to_string(walk.end) + ": " + walk.problem + ">");
  }
  std::string text;
  for (size_t i = 0; i < walk.instances.size(); ++i) text += (i == 0 ? "" : ",") + walk.instances[i];
  return text;
}

std::string DevicePathToText(const std::vector<uint8_t>& path) {
  return DevicePathToText(reinterpret_cast<const EFI_DEVICE_PATH_PROTOCOL*>(path.data()), path.size());
}

std::string DevicePathProblem(const std::vector<uint8_t>& path) {
  WalkedPath walk = WalkPath(path.data(), path.size());
  if (!walk.problem.empty()) return "at byte " + std::to_string(walk.end) + ": " + walk.problem;
  if (walk.end < path.size()) return std::to_string(path.size() - walk.end) + " bytes after the end node";
  return {};
}

std::vector<std::string> DevicePathInstanceTexts(const std::vector<uint8_t>& path) {
  WalkedPath walk = WalkPath(path.data(), path.size());
  // A lone empty instance means no node was read, so the list is empty; the path of "," keeps its
  // two empty instances.
  if (walk.instances.size() == 1 && walk.instances[0].empty()) return {};
  return walk.instances;
}

}  // namespace sim
