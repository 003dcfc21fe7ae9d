// [firmware_information]: the flash region the driver reads its firmware identification texts
// from, given by its fields or as the bytes of a file. The board places it in a flash image of
// its own with its flash device map (sim/pi/firmware_info_flash.h); a board whose [flash] gives an
// image puts the region in that image's layout instead. The report shows the driver's strings as
// the HII database holds them, the three the region fills among them.
#include "sim/board/firmware_information_section.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "sim/board/run_view.h"
#include "sim/board/sections.h"
#include "sim/pi/firmware_info_flash.h"
#include "sim/text/hex_text.h"
#include "sim/text/utf8.h"
#include "tools/flashmap/guid.h"
#include "tools/flashmap/table.h"

namespace sim {

namespace {

// More than any firmware information region needs; a file beyond it is no such region.
constexpr uintmax_t kLargestRegionFile = 1 << 20;

constexpr std::string_view kFieldKeys[] = {"build_date", "build_time",  "texts",        "version",
                                           "product",    "ccb_version", "release_date", "size"};

// The key's value when it is a TOML date or time (`Value`); a value of another type is an error.
template <class Value>
std::optional<Value> Typed(TableReader& section, std::string_view key, const char* example) {
  const toml::node* value = section.Value(key);
  if (value == nullptr) return std::nullopt;
  if (const auto* typed = value->as<Value>()) return typed->get();
  section.Error(key, "\"" + std::string(key) + "\" must be " + example + ", not " + TypeName(*value));
  return std::nullopt;
}

std::optional<FirmwareInfoFields::Date> DateOf(TableReader& section, std::string_view key) {
  std::optional<toml::date> date = Typed<toml::date>(section, key, "a date (2023-05-17)");
  if (!date) return std::nullopt;
  return FirmwareInfoFields::Date{date->year, date->month, date->day};
}

std::optional<FirmwareInfoFields::Time> TimeOf(TableReader& section, std::string_view key) {
  std::optional<toml::time> time = Typed<toml::time>(section, key, "a time (09:05:07)");
  if (!time) return std::nullopt;
  return FirmwareInfoFields::Time{time->hour, time->minute, time->second};
}

std::optional<std::vector<uint8_t>> RegionFromFields(TableReader& section) {
  FirmwareInfoFields fields;
  fields.build_date = DateOf(section, "build_date");
  fields.build_time = TimeOf(section, "build_time");
  fields.release_date = DateOf(section, "release_date");
  if (const toml::array* texts = section.Array("texts")) {
    std::vector<StringValue> values = StringsIn(section.File(), *texts, "\"texts\"");
    if (values.size() > fields.texts.size()) section.Error("texts", "\"texts\" holds at most three texts");
    for (size_t i = 0; i < values.size() && i < fields.texts.size(); ++i) fields.texts[i] = values[i].text;
  }
  fields.version = section.String("version");
  fields.product = section.String("product");
  fields.ccb_version = section.String("ccb_version");
  fields.size = section.Uint32("size").value_or(0);
  try {
    return FirmwareInfoRegion(fields);
  } catch (const std::invalid_argument& error) {
    section.File().Error(section.Where(""), "[firmware_information]: " + std::string(error.what()));
    return std::nullopt;
  }
}

std::optional<std::vector<uint8_t>> RegionFromFile(TableReader& section, const std::string& name,
                                                   const std::string& board_file) {
  const std::filesystem::path path = std::filesystem::path(board_file).parent_path() / name;
  std::error_code error;
  const uintmax_t size = std::filesystem::file_size(path, error);
  if (error || size == 0 || size > kLargestRegionFile) {
    section.Error("file", "\"file\": " + path.string() +
                              (error ? " cannot be read" : " must hold 1 byte to 1 MiB, not " + std::to_string(size)));
    return std::nullopt;
  }
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (!in.good() && !in.eof()) {
    section.Error("file", "\"file\": " + path.string() + " cannot be read");
    return std::nullopt;
  }
  return bytes;
}

// The flash image the region comes in publishes its map's address in the PCD database.
bool DeclaresMapAddress(const BoardDescription& board) {
  const auto& tokens = board.platform.services.pcd;
  return tokens && std::any_of(tokens->begin(), tokens->end(), [&](const PlatformServicesConfig::PcdToken& token) {
           return token.space == kFlashMapTokenSpace && token.token == kFlashMapAddressToken;
         });
}

void Read(const toml::node& value, BoardFileReader& file, BoardDescription& board) {
  const toml::table* table = SectionTable(file, value, "firmware_information");
  if (table == nullptr) return;
  TableReader section(file, *table, "[firmware_information]");
  if (board.flash && board.flash->image) {
    file.Error(table->source(),
               "[firmware_information] makes a flash image of its own, and [flash] gives one: put "
               "the region in that image's layout (type \"firmware-info\")");
    section.SkipUnread();
    return;
  }
  if (DeclaresMapAddress(board)) {
    file.Error(table->source(),
               "[firmware_information] publishes the flash device map's address, which "
               "[platform.pcd] declares as well: leave the token out there");
    section.SkipUnread();
    return;
  }
  if (std::optional<std::string> name = section.String("file")) {
    for (std::string_view key : kFieldKeys) {
      if (table->contains(key)) {
        section.Error(key, "[firmware_information] takes either \"file\" or the region's fields, not both");
        section.SkipUnread();
        return;
      }
    }
    board.firmware_information = RegionFromFile(section, *name, board.file);
    return;
  }
  board.firmware_information = RegionFromFields(section);
}

// The region comes in a flash image of its own, with the flash device map that names it, the PCD
// database that publishes the map (made if the platform has none) and the hash protocol that
// verifies it.
void Configure(const BoardDescription& board, BoardSetUp& setup) {
  if (!board.firmware_information) return;
  PlatformServicesConfig& config = setup.platform;
  config.flash = FirmwareInfoFlash(*board.firmware_information);
  if (!config.pcd) config.pcd.emplace();
  config.hash = Arrival::BeforeDriver;
}

// The strings the driver fills from the region.
constexpr EFI_STRING_ID kFirmwareInformationStrings[] = {21, 22, 23};

// Whether the HII database holds the package list registered for the driver's image, its
// languages in order, and the region's strings in each (null where a language does not define one).
Json StringsPart(const RunView& run, const ReportOptions&) {
  Json strings = {{"registered", false}, {"languages", Json::array()}, {"firmware_information", Json::array()}};
  const HiiDatabase* hii = run.Board().Platform().Hii();
  if (hii == nullptr) return strings;
  const auto& lists = hii->PackageLists();
  auto list = std::find_if(lists.begin(), lists.end(), [&](const auto& candidate) {
    return run.DriverImage() != nullptr && candidate->driver_handle == run.DriverImage();
  });
  if (list == lists.end()) return strings;
  strings["registered"] = true;
  for (const HiiStringPackage& package : (*list)->string_packages) strings["languages"].push_back(package.language);
  for (EFI_STRING_ID id : kFirmwareInformationStrings) {
    Json texts = Json::object();
    for (const HiiStringPackage& package : (*list)->string_packages) {
      auto text = package.strings.find(id);
      texts[package.language] = text == package.strings.end() ? Json(nullptr) : Json(Utf8(text->second));
    }
    strings["firmware_information"].push_back({{"id", id}, {"texts", texts}});
  }
  return strings;
}

// The bytes of the first firmware-info region of the board's flash device map, as flashmap reads
// the map; none without one that lies in the image.
std::optional<std::vector<uint8_t>> RegionBytes(const RunView& run) {
  const FlashImageMemory* flash = run.Board().Platform().Flash();
  const std::optional<PlatformServicesConfig::Flash>& placed = run.Board().Platform().Config().flash;
  if (flash == nullptr || !placed->map_address) return std::nullopt;
  const std::vector<uint8_t> image(flash->Bytes(), flash->Bytes() + flash->Size());
  const std::optional<flashmap::CheckedTable> table =
      flashmap::CheckTable(image, *placed->map_address - flash->Base(), flash->Base());
  if (!table) return std::nullopt;
  for (const flashmap::CheckedEntry& checked : table->entries) {
    if (flashmap::RegionTypeName(checked.entry.type) != "firmware-info" ||
        checked.verdict == flashmap::RegionVerdict::OutsideImage)
      continue;
    const uint64_t at = table->header.flash_base + checked.entry.offset - flash->Base();
    return std::vector<uint8_t>(image.begin() + static_cast<std::ptrdiff_t>(at),
                                image.begin() + static_cast<std::ptrdiff_t>(at + checked.entry.size));
  }
  return std::nullopt;
}

// Whether the driver's lookup of the region succeeded.
bool DriverFoundRegion(const RunView& run) {
  for (const TraceGroup& group : run.Trace())
    for (const TracedCall& call : group.calls)
      if (call.service == kFlashRegionLookup && call.arguments.at(0) == "firmware-info" && !call.failed) return true;
  return false;
}

Json DateText(const std::optional<FirmwareInfoFields::Date>& date) {
  if (!date) return nullptr;
  char text[sizeof "2023-05-17"];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", date->year, date->month, date->day);
  return text;
}

// The fields of the region the driver found, by the simulator's own reading of its bytes; null
// when the driver found none.
Json RegionPart(const RunView& run, const ReportOptions&) {
  std::optional<std::vector<uint8_t>> bytes = DriverFoundRegion(run) ? RegionBytes(run) : std::nullopt;
  if (!bytes) return nullptr;
  const FirmwareInfoFields fields = flashmap::ReadFirmwareInfo(*bytes);
  Json time = nullptr;
  if (fields.build_time) {
    char text[sizeof "09:05:07"];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", fields.build_time->hour, fields.build_time->minute,
                  fields.build_time->second);
    time = text;
  }
  const auto optional = [](const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); };
  return {{"size", fields.size},
          {"build_date", DateText(fields.build_date)},
          {"build_time", time},
          {"texts", fields.texts},
          {"version", optional(fields.version)},
          {"product", optional(fields.product)},
          {"ccb_version", optional(fields.ccb_version)},
          {"release_date", DateText(fields.release_date)}};
}

void ShowRegion(std::string& out, const Json& region) {
  if (region.is_null()) {
    out += "  the firmware information region: none found by the driver\n";
    return;
  }
  const auto field = [](const Json& value) { return value.is_null() ? std::string("-") : "\"" + Text(value) + "\""; };
  out += "  the firmware information region the driver found, " + std::to_string(region["size"].get<size_t>()) +
         " bytes: version " + field(region["version"]) + ", product " + field(region["product"]) + ", CCB version " +
         field(region["ccb_version"]) + "\n";
  out += "    built " + (region["build_date"].is_null() ? std::string("-") : Text(region["build_date"])) + " " +
         (region["build_time"].is_null() ? std::string("-") : Text(region["build_time"])) + ", released " +
         (region["release_date"].is_null() ? std::string("-") : Text(region["release_date"])) + "\n";
}

void ShowStrings(const Json& strings, const Json&, ReportText& text) {
  std::string& out = text.body;
  TextSection(out, "Strings");
  ShowRegion(out, strings["firmware_information_region"]);
  if (!strings["registered"].get<bool>()) {
    out += "  the driver's package list is not registered\n";
    return;
  }
  std::string languages;
  for (const Json& language : strings["languages"]) languages += " " + Text(language);
  out += "  the driver's package list:" + languages + "\n";
  for (const Json& string : strings["firmware_information"]) {
    out += "  string " + std::to_string(string["id"].get<int>()) + ":";
    for (const auto& [language, value] : string["texts"].items())
      out += "  " + language + " " + (value.is_null() ? "-" : "\"" + Text(value) + "\"");
    out += "\n";
  }
}

constexpr ReportPart kReport[] = {
    {"strings", "console_variables", StringsPart, ShowStrings},
    {"firmware_information_region", "firmware_information", RegionPart, nullptr, "strings"},
};

}  // namespace

constinit const BoardSection kFirmwareInformationSection = {"firmware_information", Read, Configure, nullptr, kReport};

}  // namespace sim
