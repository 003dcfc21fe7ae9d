// The report for a person: the run step by step, then what the driver left: the console devices
// with their tags, the console variables, its strings, what it published, found or created
// among the platform's services (the S3 boot script among them), the diagnostics (post codes,
// trace hub messages, the console's screen), the handle database, pool and broken rules.
#include <algorithm>
#include <iterator>
#include <map>
#include <string_view>
#include <vector>

#include "sim/board/sections.h"
#include "sim/fwsim/report.h"

namespace fwsim {

namespace {

using Json = nlohmann::ordered_json;

using sim::Padded;
using sim::Text;
using sim::Title;

void Section(std::string& out, const char* title) { sim::TextSection(out, title); }

void Handles(const Json& handles, const Json&, sim::ReportText& text) {
  std::string& out = text.body;
  Section(out, "Handle database");
  for (const Json& handle : handles) {
    std::string name = Text(handle["handle"]);
    out += "  " + Padded(name, 5) + Title(handle["role"], handle["path"]) + "\n";
    for (const Json& protocol : handle["protocols"]) {
      std::string line = "       " + Text(protocol["protocol"]);
      if (protocol.contains("binding")) {
        line +=
            " (image " + Text(protocol["binding"]["image"]) + ", version " + Text(protocol["binding"]["version"]) + ")";
      }
      for (const Json& open : protocol["opens"]) {
        line += "  [" + Text(open["attributes"]) + " by " + Text(open["agent"]);
        if (open["controller"] != handle["handle"]) line += " for " + Text(open["controller"]);
        line += "]";
      }
      out += line + "\n";
    }
  }
}

void Pool(const Json& pool, const Json&, sim::ReportText& text) {
  std::string& out = text.body;
  Section(out, "Pool");
  auto number = [&](const char* key) { return std::to_string(pool[key].get<size_t>()); };
  out += "  from DriverEntry on: " + number("allocations") + " allocations, " + number("releases") + " releases\n";
  out += "  live: " + number("live_before_entry") + " before DriverEntry, " + number("live_after_entry") +
         " after it, " + number("live_at_end") + " at the end; " + number("live_pages") + " pages\n";
}

constexpr int kFlashBlockUnitBytes = 256;

// "0x60001000 + 0x2000 (entry 1, digest matches)"
std::string FoundRegion(const Json& found) {
  std::string text = Text(found["address"]);
  if (found.contains("size")) text += " + " + Text(found["size"]);
  if (found["entry"].is_null()) return text + " (in no entry of the map)";
  return text + " (entry " + std::to_string(found["entry"].get<size_t>()) + ", digest " + Text(found["digest"]) + ")";
}

// The flash device map with each region's digest verdict, what start-up found, the SMBus base.
void DeviceMap(std::string& out, const Json& flash) {
  const Json& map = flash["device_map"];
  if (map.is_null()) {
    out += "  no flash device map\n";
  } else {
    out +=
        "  flash device map at " + Text(map["address"]) + ", " + std::to_string(map["entries"].size()) + " entries\n";
    for (const Json& entry : map["entries"]) {
      std::string what = Text(entry["type"]);
      if (entry.contains("sku")) {
        what += " sku " + std::to_string(entry["sku"].get<unsigned>()) + " key " + Text(entry["key"]) +
                (entry["excluded"].get<bool>() ? " excluded" : "");
      }
      out += "    " + Padded(std::to_string(entry["entry"].get<size_t>()), 3) + Padded(what, 30) +
             Padded(Text(entry["address"]) + " + " + Text(entry["size"]), 24) + "digest " + Text(entry["digest"]) +
             "\n";
    }
    for (const Json& problem : map["problems"]) out += "    problem: " + Text(problem) + "\n";
  }
  out += "  found at start-up: data region " +
         (flash["data_region"].is_null() ? std::string("none") : FoundRegion(flash["data_region"])) + "\n";
  out += "                     board volume data " +
         (flash["board_volume_data"].is_null() ? std::string("none") : FoundRegion(flash["board_volume_data"])) + "\n";
  out += "  SMBus I/O base: " +
         (flash["smbus_io_base"].is_null() ? std::string("none recorded") : Text(flash["smbus_io_base"])) + "\n";
}

void Flash(const Json& flash, const Json&, sim::ReportText& text) {
  std::string& out = text.body;
  Section(out, "Flash");
  out += "  token recorded: " + Text(flash["selected_token"]) + "\n";
  const Json& device = flash["device"];
  if (device.is_null()) {
    out += "  no flash device record\n";
  } else {
    out += "  device in use: interface " + std::to_string(device["interface"].get<int>()) + ", ID " +
           Text(device["device_id"]) + ", size code " + std::to_string(device["size_code"].get<int>()) + ", " +
           std::to_string(device["block_count"].get<int>()) + " blocks of " +
           std::to_string(device["block_size_units"].get<int>() * kFlashBlockUnitBytes) + " bytes\n";
  }
  out += "  BIOS mapped base: " + Text(flash["bios_mapped_base"]) + "\n";
  for (const Json& region : flash["regions"]) {
    out += "  region " + std::to_string(region["region"].get<int>()) + ": base " + Text(region["base"]) + ", size " +
           Text(region["size"]) + (region["read_write"].get<bool>() ? ", BIOS reads and writes" : "") + "\n";
  }
  if (flash["memory_attributes"].empty()) out += "  memory attributes: none set\n";
  for (const Json& change : flash["memory_attributes"]) out += "  memory attributes: " + Text(change) + "\n";
  DeviceMap(out, flash);
}

// The report's own parts of the heading and the end.
void BoardHeading(const Json& board, const Json&, sim::ReportText& text) {
  std::string name = Text(board["name"]);
  text.heading += "Board: " + (name.empty() ? Text(board["file"]) : name + " (" + Text(board["file"]) + ")") + "\n";
  if (!Text(board["description"]).empty()) text.heading += "  " + Text(board["description"]) + "\n";
}

void Faults(const Json& faults, const Json&, sim::ReportText& text) {
  Section(text.body, "Firmware rules broken");
  if (faults.empty()) text.body += "  none\n";
  for (const Json& fault : faults) text.body += "  " + Text(fault) + "\n";
}

struct OwnText {
  std::string_view key;
  void (*show)(const Json& part, const Json& report, sim::ReportText& text);
};
constexpr OwnText kOwnTexts[] = {
    {"board", BoardHeading}, {"handles", Handles}, {"pool", Pool}, {"flash", Flash}, {"faults", Faults},
};

}  // namespace

// Each part of the document in its order: the report's own, or the section's whose it is.
std::string TextReport(const Json& report) {
  const std::vector<const sim::ReportPart*> parts = sim::ReportParts();
  sim::ReportText text;
  for (const auto& item : report.items()) {
    const std::string& key = item.key();
    const Json& part = item.value();
    auto own = std::find_if(std::begin(kOwnTexts), std::end(kOwnTexts), [&](const OwnText& o) { return o.key == key; });
    auto section = std::find_if(parts.begin(), parts.end(),
                                [&](const sim::ReportPart* p) { return p->key == key && p->within.empty(); });
    if (own != std::end(kOwnTexts))
      own->show(part, report, text);
    else if (section != parts.end() && (*section)->text != nullptr)
      (*section)->text(part, report, text);
  }
  // The heading closes with the driver and its entry, after the board's settings.
  const Json& driver = report["driver"];
  text.heading += "Driver: " + (driver["name"].is_null() ? "(no name)" : Text(driver["name"])) + ", DriverEntry " +
                  Text(driver["entry_status"]) + "\n";

  size_t leaked = report["pool"]["leaked"].get<size_t>();
  std::string verdict;
  if (!report["faults"].empty())
    verdict = "the driver broke " + std::to_string(report["faults"].size()) + " firmware rules";
  if (leaked > 0)
    verdict += (verdict.empty() ? "" : "; ") + std::to_string(leaked) + " pool allocations were never freed";
  return text.heading + text.body + "\nResult: " + (verdict.empty() ? "clean" : verdict) + "\n";
}

}  // namespace fwsim
