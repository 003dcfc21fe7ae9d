// The handle database as a Graphviz graph: `fwsim --dot | dot -Tsvg > board.svg`. Devices are
// boxes listing their protocols (tagged console devices filled green), drivers are ellipses (the
// console driver's filled blue), each kind in a box of its own: the console devices, the other
// devices, the drivers, and the handles that carry only interfaces. Grey edges follow the device
// paths (root bridge to controller to child, as a device tree view shows them), solid edges run
// from a parent to the children it opened BY_CHILD_CONTROLLER, dashed edges from a driver to the
// devices whose protocols it holds.
#include <algorithm>
#include <set>
#include <vector>

#include "sim/fwsim/report.h"

namespace fwsim {

namespace {

using Json = nlohmann::ordered_json;

// Text for inside a DOT quoted string; the `\l` and `\n` line breaks are the caller's.
std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

std::string Quoted(const std::string& text) { return "\"" + Escaped(text) + "\""; }

bool IsDriver(const Json& handle) {
  for (const Json& protocol : handle["protocols"])
    if (protocol["protocol"] == "DriverBinding") return true;
  return false;
}

std::string Node(const Json& handle) {
  std::string label = Escaped(handle["handle"].get<std::string>());
  if (!handle["role"].is_null()) label += "  " + Escaped(handle["role"].get<std::string>());
  label += "\\n";
  if (!handle["path"].is_null()) label += Escaped(handle["path"].get<std::string>()) + "\\n";
  bool tagged = false;
  std::string protocols;
  for (const Json& protocol : handle["protocols"]) {
    bool tag = protocol["tag"].get<bool>();
    tagged = tagged || tag;
    protocols += Escaped(protocol["protocol"].get<std::string>()) + (tag ? " (tag)" : "") + "\\l";
  }
  std::string attributes = IsDriver(handle) ? "shape=ellipse" : "shape=box";
  const Json& role = handle["role"];
  if (role == "driver image" || role == "driver binding") attributes += ", style=filled, fillcolor=\"#cfe2f3\"";
  if (tagged) attributes += ", style=filled, fillcolor=\"#d9ead3\"";
  return "  " + Quoted(handle["handle"].get<std::string>()) + " [" + attributes + ", label=\"" + label + "\\n" +
         protocols + "\"];\n";
}

std::string Edges(const Json& handle) {
  std::string edges;
  const std::string& name = handle["handle"].get_ref<const std::string&>();
  for (const Json& protocol : handle["protocols"]) {
    const std::string& protocol_name = protocol["protocol"].get_ref<const std::string&>();
    if (protocol.contains("binding") && protocol["binding"]["image"] != handle["handle"]) {
      edges += "  " + Quoted(protocol["binding"]["image"].get<std::string>()) + " -> " + Quoted(name) +
               " [style=dotted, label=\"image of\"];\n";
    }
    for (const Json& open : protocol["opens"]) {
      const std::string& attributes = open["attributes"].get_ref<const std::string&>();
      if (attributes.find("BY_CHILD_CONTROLLER") != std::string::npos) {
        edges += "  " + Quoted(name) + " -> " + Quoted(open["controller"].get<std::string>()) +
                 " [label=" + Quoted(protocol_name) + "];\n";
      } else {
        edges += "  " + Quoted(open["agent"].get<std::string>()) + " -> " + Quoted(name) +
                 " [style=dashed, color=\"#3d5a98\", fontcolor=\"#3d5a98\", label=" +
                 Quoted(protocol_name + " " + attributes) + "];\n";
      }
    }
  }
  return edges;
}

// The handle whose path is the longest that begins the handle's own, node by node: its parent
// in the device tree; none for a root.
const Json* PathParent(const Json& handle, const Json& handles) {
  if (handle["path"].is_null()) return nullptr;
  const std::string& path = handle["path"].get_ref<const std::string&>();
  const Json* parent = nullptr;
  size_t longest = 0;
  for (const Json& other : handles) {
    if (other["path"].is_null() || &other == &handle) continue;
    const std::string& prefix = other["path"].get_ref<const std::string&>();
    if (prefix.size() > longest && path.size() > prefix.size() && path.starts_with(prefix) &&
        path[prefix.size()] == '/') {
      parent = &other;
      longest = prefix.size();
    }
  }
  return parent;
}

// Whether the parent opened something on the child BY_CHILD_CONTROLLER: an edge of its own says so.
bool OpenedAsChild(const Json& parent, const Json& child) {
  for (const Json& protocol : parent["protocols"])
    for (const Json& open : protocol["opens"])
      if (open["controller"] == child["handle"] &&
          open["attributes"].get_ref<const std::string&>().find("BY_CHILD_CONTROLLER") != std::string::npos)
        return true;
  return false;
}

std::string PathEdges(const Json& handles) {
  std::string edges;
  for (const Json& handle : handles)
    if (const Json* parent = PathParent(handle, handles); parent != nullptr && !OpenedAsChild(*parent, handle))
      edges += "  " + Quoted((*parent)["handle"].get<std::string>()) + " -> " +
               Quoted(handle["handle"].get<std::string>()) +
               " [color=\"#999999\", arrowhead=none, label=\"path\", fontcolor=\"#999999\"];\n";
  return edges;
}

// The boxes the handles are drawn in, in order, each with the test that puts a handle there.
struct Cluster {
  const char* name;
  const char* label;
};
constexpr Cluster kClusters[] = {
    {"cluster_consoles", "console devices"},
    {"cluster_devices", "other devices"},
    {"cluster_drivers", "drivers"},
    {"cluster_interfaces", "interfaces without a device"},
};

size_t ClusterOf(const Json& handle, const std::set<std::string>& consoles) {
  if (IsDriver(handle) || handle["role"] == "driver image" || handle["role"] == "firmware image") return 2;
  if (handle["path"].is_null()) return consoles.contains(handle["handle"].get<std::string>()) ? 0 : 3;
  return consoles.contains(handle["handle"].get<std::string>()) ? 0 : 1;
}

}  // namespace

std::string BoardGraph(const Json& report) {
  const Json& board = report["board"];
  std::string title = board["name"].get<std::string>();
  if (title.empty()) title = board["file"].get<std::string>();
  std::string out = "digraph board {\n";
  out += "  graph [rankdir=LR, labelloc=t, fontname=\"Helvetica\", label=" + Quoted(title) + "];\n";
  out += "  node [fontname=\"Helvetica\", fontsize=10];\n";
  out += "  edge [fontname=\"Helvetica\", fontsize=9];\n";
  std::set<std::string> consoles;
  for (const Json& device : report["console_devices"])
    if (!device["handle"].is_null()) consoles.insert(device["handle"].get<std::string>());
  for (size_t cluster = 0; cluster < std::size(kClusters); ++cluster) {
    std::string nodes;
    for (const Json& handle : report["handles"])
      if (ClusterOf(handle, consoles) == cluster) nodes += "  " + Node(handle);
    if (nodes.empty()) continue;
    out += std::string("  subgraph ") + kClusters[cluster].name + " {\n    label=" + Quoted(kClusters[cluster].label) +
           ";\n    color=\"#bbbbbb\";\n" + nodes + "  }\n";
  }
  out += PathEdges(report["handles"]);
  for (const Json& handle : report["handles"]) out += Edges(handle);
  return out + "}\n";
}

}  // namespace fwsim
