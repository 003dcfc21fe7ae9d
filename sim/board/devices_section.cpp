// [[device]]: the devices the platform's bus drivers left for the console driver, each on its
// device path: plain controllers, text input and output devices (with another driver holding
// them, or plugged in only later) and PCI graphics controllers with their display outputs. The
// board builds their models (board.cpp); the report shows every console device, who holds its
// text protocols and its tags.
#include "sim/board/devices_section.h"

#include <cstring>

#include "shared_values.h"
#include "sim/board/run_view.h"
#include "sim/board/sections.h"
#include "sim/devices/pci_graphics.h"
#include "sim/text/device_path_text.h"
#include "sim/text/guid_text.h"

namespace sim {

namespace {

using Need = TableReader::Need;

// A path the board will install, for the check that no two handles share one.
struct DeclaredPath {
  // Paths are compared by these bytes, so two spellings that parse alike count as one path; the
  // text only serves the message.
  std::vector<uint8_t> bytes;
  std::string text;
  toml::source_region where;
};

// One node of a binary device path. The data pointer leads past the node's header into the path's
// own bytes, so a DeviceNode is valid only while that vector lives unchanged.
struct DeviceNode {
  UINT8 type;
  UINT8 subtype;
  const uint8_t* data;
};

// The nodes of a path that parsed, in order, end-of-instance nodes included.
std::vector<DeviceNode> NodesOf(const std::vector<uint8_t>& path) {
  std::vector<DeviceNode> nodes;
  // Goes on only while a whole node header still fits in the remaining bytes.
  for (size_t offset = 0; offset + END_DEVICE_PATH_LENGTH <= path.size();) {
    const uint8_t* node = path.data() + offset;
    if (node[0] == END_DEVICE_PATH_TYPE && node[1] == END_ENTIRE_DEVICE_PATH_SUBTYPE) break;
    nodes.push_back({node[0], node[1], node + sizeof(EFI_DEVICE_PATH_PROTOCOL)});
    // Bytes 2 and 3 hold the node's length, low byte first and header included: 06 00 moves on by
    // 6 bytes. The path must have parsed, because a length of 0 would keep the loop in place.
    offset += node[2] | node[3] << 8;
  }
  return nodes;
}

std::optional<std::vector<uint8_t>> ReadPath(TableReader& device, const std::string& text) {
  ParsedDevicePath parsed = TryParseDevicePath(text);
  if (!parsed.ok()) {
    device.Error("path", "not a device path: " + parsed.error);
    return std::nullopt;
  }
  // NodesOf stops before the node that ends the entire path, so an end node found here separates
  // two instances, as in a list joined with commas.
  for (const DeviceNode& node : NodesOf(parsed.bytes)) {
    if (node.type == END_DEVICE_PATH_TYPE) {
      device.Error("path", "a device's path has a single instance, not a list");
      return std::nullopt;
    }
  }
  return std::move(parsed.bytes);
}

struct Sides {
  bool input = false;
  bool output = false;
};

// Which of "input" and "output" the array names, each at most once and nothing else; false
// after an error.
bool ReadSides(TableReader& device, std::string_view key, const toml::array& array, Sides& sides) {
  // An error doesn't stop the loop, so one run reports every wrong entry of the array.
  bool valid = true;
  for (const StringValue& side : StringsIn(device.File(), array, "\"" + std::string(key) + "\"")) {
    bool* flag = side.text == "input" ? &sides.input : side.text == "output" ? &sides.output : nullptr;
    if (flag == nullptr) {
      device.File().Error(side.where, "\"" + side.text + "\" is neither \"input\" nor \"output\"" +
                                          DidYouMean(side.text, {"input", "output"}));
      valid = false;
    } else if (*flag) {
      device.File().Error(side.where, "\"" + side.text + "\" is named twice");
      valid = false;
    }
    if (flag != nullptr) *flag = true;
  }
  return valid;
}

std::optional<TextDevice> ReadTextDevice(TableReader& device) {
  const toml::array* offers = device.Array("offers", Need::Required);
  std::optional<std::string> held_by = device.String("held_by");
  const toml::array* held = device.Array("held");
  Sides offered, taken;
  bool valid = offers != nullptr && ReadSides(device, "offers", *offers, offered);
  // ReadSides stands before "&& valid" so that "held" is checked, and its errors reported, even
  // when "offers" has already failed.
  valid = (held == nullptr || ReadSides(device, "held", *held, taken)) && valid;
  if (!valid) return std::nullopt;
  // Without "held" the driver named by "held_by" holds all that the device offers: offers =
  // ["input"] gives held_input true and held_output false.
  if (held == nullptr) taken = offered;

  TextDevice text;
  text.input = offered.input;
  text.output = offered.output;
  if (!text.input && !text.output) {
    device.Error("offers", "a text device offers \"input\", \"output\" or both");
    return std::nullopt;
  }
  if (held_by && held_by->empty()) {
    device.Error("held_by", "\"held_by\" names the driver that holds the device");
    return std::nullopt;
  }
  if (!held_by) {
    if (held != nullptr) {
      device.Error("held", "\"held\" needs \"held_by\", the driver that holds them");
      return std::nullopt;
    }
    return text;
  }
  text.held_by = *held_by;
  text.held_input = taken.input;
  text.held_output = taken.output;
  // For example, offers = ["input"] with held = ["output"] fails here, as the second half of the
  // condition is true.
  if ((text.held_input && !text.input) || (text.held_output && !text.output)) {
    device.Error("held", "a driver can hold only what the device offers");
    return std::nullopt;
  }
  return text;
}

// Reads one level of "displays" and calls itself for the entries below a controller node. Each
// child's path is the parent's text plus one node, so parent_path must be a text that already
// parsed. Every child's path also goes into `paths`, whatever its depth, for the later check for
// duplicates.
void ReadGraphicsChildren(BoardFileReader& file, const toml::array& array, const std::string& parent_path,
                          std::vector<GraphicsChild>& children, std::vector<DeclaredPath>& paths) {
  for (const toml::table* table : TablesIn(file, array, "\"displays\"")) {
    TableReader entry(file, *table, "a display entry");
    std::optional<uint32_t> adr = entry.Uint32("adr");
    std::optional<uint32_t> ctrl = entry.Uint32("ctrl");
    // Equal means both keys or neither; past this check exactly one of the two numbers is there.
    if (adr.has_value() == ctrl.has_value()) {
      file.Error(table->source(), adr ? "a display entry is either a display (\"adr\") or a controller node (\"ctrl\")"
                                      : "a display entry needs \"adr\" (a display) or \"ctrl\" (a controller node)");
      entry.SkipUnread();
      continue;
    }
    GraphicsChild child;
    child.controller_node = ctrl.has_value();
    entry.SetContext(child.controller_node ? "a controller node entry" : "a display entry");
    child.name = entry.String("name").value_or("");
    // One of the two has a value by now, so the 0 is never used.
    child.number = ctrl.value_or(adr.value_or(0));
    std::string path = parent_path + "/" +
                       (child.controller_node ? PciGraphicsController::ControllerNodeText(child.number)
                                              : PciGraphicsController::DisplayNodeText(child.number));
    child.path_text = path;
    child.path = ParseDevicePath(path);
    // Two entries of one kind with the same number under one parent produce the same path;
    // CheckDistinct reports the second at its own table.
    paths.push_back({child.path, path, table->source()});
    if (child.controller_node) {
      if (const toml::array* displays = entry.Array("displays"))
        ReadGraphicsChildren(file, *displays, path, child.children, paths);
    } else {
      child.graphics_output = entry.Bool("graphics_output").value_or(true);
      child.console = entry.Bool("console").value_or(false);
      if (child.console && !child.graphics_output)
        entry.Error("console", "a graphics console draws on a display's graphics output, and this one has none");
    }
    children.push_back(std::move(child));
  }
}

// The PCI I/O answers with the function the path's last Pci node names, on segment 0, bus 0.
std::optional<PciLocation> PciLocationOf(const std::vector<uint8_t>& path) {
  // Each Pci node overwrites the one before, so the last one wins. The node's data holds the
  // function first and the device second: a path ending in Pci(0x1,0x0)/Pci(0x2,0x3) gives device
  // 2, function 3.
  std::optional<PciLocation> location;
  for (const DeviceNode& node : NodesOf(path))
    if (node.type == HARDWARE_DEVICE_PATH && node.subtype == HW_PCI_DP)
      location = PciLocation{0, 0, node.data[1], node.data[0]};
  return location;
}

std::optional<PciGraphics> ReadPciGraphics(TableReader& device, const DeviceDescription& description,
                                           std::vector<DeclaredPath>& paths) {
  PciGraphics graphics;
  if (const toml::array* displays = device.Array("displays"))
    ReadGraphicsChildren(device.File(), *displays, description.path_text, graphics.children, paths);
  // Looked up after the displays are read, so that their errors are reported even when the path
  // has no Pci node.
  std::optional<PciLocation> location = PciLocationOf(description.path);
  if (!location) {
    device.Error("path", "a PCI graphics controller's path has a Pci() node, and this one has none");
    return std::nullopt;
  }
  graphics.location = *location;
  return graphics;
}

void ReadDevice(BoardFileReader& file, const toml::table& table, BoardDescription& board,
                std::vector<DeclaredPath>& paths) {
  TableReader device(file, table, "[[device]]");
  std::optional<std::string> kind = device.String("kind", Need::Required);
  std::optional<std::string> path_text = device.String("path", Need::Required);
  DeviceDescription description;
  description.name = device.String("name").value_or("");
  if (!kind || !path_text) {
    device.SkipUnread();
    return;
  }
  device.SetContext("a " + *kind + " [[device]]");
  std::optional<std::vector<uint8_t>> path = ReadPath(device, *path_text);
  if (path) {
    description.path_text = *path_text;
    description.path = *path;
    paths.push_back({*path, *path_text, device.Where("path")});
  }

  if (*kind == "controller") {
    description.model = PlainController{};
  } else if (*kind == "text") {
    description.attached = device.Bool("attached").value_or(true);
    description.attached_known = !device.Unreadable("attached");
    std::optional<TextDevice> text = ReadTextDevice(device);
    if (!text) return;
    description.model = *text;
  } else if (*kind == "pci_graphics") {
    if (!path) {
      device.SkipUnread();
      return;
    }
    std::optional<PciGraphics> graphics = ReadPciGraphics(device, description, paths);
    if (!graphics) return;
    description.model = std::move(*graphics);
  } else {
    device.Error("kind", "\"" + *kind + "\" is not a kind of device (controller, text, pci_graphics)" +
                             DidYouMean(*kind, {"controller", "text", "pci_graphics"}));
    device.SkipUnread();
    return;
  }
  if (path) board.devices.push_back(std::move(description));
}

const EFI_GUID* const kTextProtocols[] = {&shared_values::EFI_SIMPLE_TEXT_INPUT_PROTOCOL_GUID,
                                          &shared_values::EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL_GUID};

// Two handles on one device path would break the firmware's lookups; it refuses the second.
void CheckDistinct(BoardFileReader& file, const std::vector<DeclaredPath>& paths) {
  // Compares each path with those declared before it and stops at the first match. With three
  // devices on one path, the second and the third are each reported once, both pointing to the
  // first.
  for (size_t i = 0; i < paths.size(); ++i) {
    for (size_t j = 0; j < i; ++j) {
      if (paths[i].bytes != paths[j].bytes) continue;
      file.Error(paths[i].where, "a second device on the path \"" + paths[i].text + "\" (the first is at line " +
                                     std::to_string(paths[j].where.begin.line) + ")");
      break;
    }
  }
}

void Read(const toml::node& value, BoardFileReader& file, BoardDescription& board) {
  const toml::array* devices = value.as_array();
  if (devices == nullptr) {
    file.Error(value.source(), "\"device\" must be an array of tables, written [[device]]");
    return;
  }
  std::vector<DeclaredPath> paths;
  for (const toml::table* table : TablesIn(file, *devices, "\"device\"")) ReadDevice(file, *table, board, paths);
  CheckDistinct(file, paths);
}

// Who an agent handle is: the driver, one of the board's own drivers, or just its handle.
std::string AgentName(const RunView& run, EFI_HANDLE agent) {
  if (run.IsDriverAgent(agent) && !run.DriverName().empty()) return run.DriverName();
  std::string name = run.Board().DriverName(agent);
  return name.empty() ? run.Firmware().HandleName(agent) : name;
}

Json ConsoleDevice(const RunView& run, EFI_HANDLE handle) {
  const Firmware& firmware = run.Firmware();
  Json protocols = Json::array();
  bool driver_holds = false;
  for (const EFI_GUID* protocol : kTextProtocols) {
    if (!firmware.HasProtocol(handle, *protocol)) continue;
    Json held_by = nullptr;
    for (const EFI_OPEN_PROTOCOL_INFORMATION_ENTRY& open : firmware.OpenInfo(handle, *protocol)) {
      if ((open.Attributes & (EFI_OPEN_PROTOCOL_BY_DRIVER | EFI_OPEN_PROTOCOL_EXCLUSIVE)) == 0) continue;
      held_by = AgentName(run, open.AgentHandle);
      driver_holds = driver_holds || run.IsDriverAgent(open.AgentHandle);
      break;
    }
    protocols.push_back({{"protocol", GuidName(*protocol)}, {"held_by", held_by}});
  }
  Json tags = Json::array();
  for (const EFI_GUID& protocol : firmware.ProtocolsOn(handle))
    if (IsTag(firmware, handle, protocol)) tags.push_back(GuidName(protocol));
  return {{"handle", firmware.HandleName(handle)},
          {"name", OrNull(run.Board().DeviceName(handle))},
          {"path", OrNull(PathOn(firmware, handle))},
          {"present", true},
          {"text_protocols", protocols},
          {"driver_holds", driver_holds},
          {"tags", tags}};
}

// Every handle with a text protocol, in creation order, then every text device that is not present.
Json DevicesPart(const RunView& run, const ReportOptions&) {
  Json devices = Json::array();
  for (EFI_HANDLE handle : run.Board().ConsoleHandles()) devices.push_back(ConsoleDevice(run, handle));
  for (const DeviceDescription* device : run.Board().AbsentTextDevices()) {
    devices.push_back({{"handle", nullptr},
                       {"name", OrNull(device->name)},
                       {"path", DevicePathToText(device->path)},
                       {"present", false},
                       {"text_protocols", Json::array()},
                       {"driver_holds", false},
                       {"tags", Json::array()}});
  }
  return devices;
}

void ShowDevices(const Json& devices, const Json& report, ReportText& text) {
  std::string& out = text.body;
  const Json& driver_name = report["driver"]["name"];
  TextSection(out, "Console devices");
  for (const Json& device : devices) {
    std::string handle = device["handle"].is_null() ? "-" : Text(device["handle"]);
    out += "  " + Padded(handle, 5) + Title(device["name"], device["path"]) + "\n";
    if (!device["present"].get<bool>()) {
      out += "       not present\n";
      continue;
    }
    std::string detail;
    for (const Json& protocol : device["text_protocols"]) {
      const Json& holder = protocol["held_by"];
      std::string held = holder.is_null()        ? "not held"
                         : holder == driver_name ? "held by the driver"
                                                 : "held by " + Text(holder);
      detail += (detail.empty() ? "" : ", ") + Text(protocol["protocol"]) + " " + held;
    }
    std::string tags;
    for (const Json& tag : device["tags"]) tags += " " + Text(tag);
    out += "       " + detail + "; " + (tags.empty() ? "no tags" : "tags" + tags) + "\n";
  }
}

constexpr ReportPart kReport[] = {{"console_devices", "timing", DevicesPart, ShowDevices}};

}  // namespace

constinit const BoardSection kDevicesSection = {"device", Read, nullptr, nullptr, kReport};

}  // namespace sim
