// The handle database as a Graphviz graph: `fwsim --dot | dot -Tsvg > board.svg`. Devices are
// boxes listing their protocols (tagged console devices filled green), drivers are ellipses (the
// console driver's filled blue); solid edges run from a parent to the children it opened
// BY_CHILD_CONTROLLER, dashed edges from a driver to the devices whose protocols it holds.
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

}  // namespace

std::string BoardGraph(const Json& report) {
  const Json& board = report["board"];
  std::string title = board["name"].get<std::string>();
  if (title.empty()) title = board["file"].get<std::string>();
  std::string out = "digraph board {\n";
  out += "  graph [rankdir=LR, labelloc=t, fontname=\"Helvetica\", label=" + Quoted(title) + "];\n";
  out += "  node [fontname=\"Helvetica\", fontsize=10];\n";
  out += "  edge [fontname=\"Helvetica\", fontsize=9];\n";
  for (const Json& handle : report["handles"]) out += Node(handle);
  for (const Json& handle : report["handles"]) out += Edges(handle);
  return out + "}\n";
}

}  // namespace fwsim
