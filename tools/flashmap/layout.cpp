#include "tools/flashmap/layout.h"

#include <toml++/toml.h>

#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include "tools/flashmap/firmware_info.h"
#include "tools/names/did_you_mean.h"

namespace flashmap {

namespace {

constexpr uint8_t kHashTypeLimit = 0xFF;

// Reads one table of the layout, naming the place of every mistake.
class Reader {
 public:
  // `what` prefixes the messages about its values ("map: "), `context` names the table in those
  // about its keys ("[map]"), as fwsim's board files do.
  Reader(const toml::table& table, std::string source, std::string what, std::string context)
      : table_(table), source_(std::move(source)), what_(std::move(what)), context_(std::move(context)) {}

  [[noreturn]] void Fail(const toml::node* node, const std::string& message) const {
    throw LayoutError(Place(node) + ": " + what_ + message);
  }

  // "board.toml:5:9", or the file alone for a place the parser does not know.
  std::string Place(const toml::node* node) const { return Place(node != nullptr ? node->source() : table_.source()); }
  std::string Place(const toml::source_region& where) const {
    if (where.begin.line == 0) return source_;
    return source_ + ":" + std::to_string(where.begin.line) + ":" + std::to_string(where.begin.column);
  }

  // Every key must be one this table knows: a misspelt key would otherwise be ignored.
  void Allow(const std::set<std::string>& keys) const {
    const std::vector<std::string_view> known(keys.begin(), keys.end());
    for (const auto& [key, node] : table_)
      if (!keys.contains(std::string(key.str())))
        throw LayoutError(Place(key.source()) + ": unknown key \"" + std::string(key.str()) + "\" in " + context_ +
                          names::DidYouMean(key.str(), known));
  }

  const toml::node* Find(const char* key) const { return table_.get(key); }

  std::optional<uint64_t> Number(const char* key, uint64_t limit = UINT64_MAX) const {
    const toml::node* node = Find(key);
    if (node == nullptr) return std::nullopt;
    // value_exact does no conversion, so 1.0 or true is refused rather than turned into 1.
    const std::optional<int64_t> value = node->value_exact<int64_t>();
    if (!value) Fail(node, std::string(key) + ": expected an integer");
    // The sign is tested before the cast, which would turn -1 into a huge number. TOML integers
    // are signed, so 2^63 - 1 is the largest value a layout can state even under the default
    // limit.
    if (*value < 0 || static_cast<uint64_t>(*value) > limit)
      Fail(node,
           std::string(key) + ": " + std::to_string(*value) + " is out of range (0 to " + std::to_string(limit) + ")");
    return static_cast<uint64_t>(*value);
  }

  uint64_t Required(const char* key, uint64_t limit = UINT64_MAX) const {
    std::optional<uint64_t> value = Number(key, limit);
    if (!value) Fail(nullptr, std::string(key) + " is missing");
    return *value;
  }

  // Like Number and Flag, gives nothing for an absent key and throws for a value of the wrong
  // type, so a caller's default never hides a mistyped value.
  std::optional<std::string> Text(const char* key) const {
    const toml::node* node = Find(key);
    if (node == nullptr) return std::nullopt;
    if (!node->is_string()) Fail(node, std::string(key) + ": expected a string");
    return node->value<std::string>();
  }

  std::optional<bool> Flag(const char* key) const {
    const toml::node* node = Find(key);
    if (node == nullptr) return std::nullopt;
    if (!node->is_boolean()) Fail(node, std::string(key) + ": expected true or false");
    return node->value<bool>();
  }

  Guid GuidOf(const char* key, bool names_allowed) const {
    const std::optional<std::string> text = Text(key);
    if (!text) Fail(nullptr, std::string(key) + " is missing");
    if (names_allowed)
      if (std::optional<Guid> named = RegionTypeNamed(*text)) return *named;
    std::optional<Guid> guid = ParseGuid(*text);
    if (!guid)
      Fail(Find(key), std::string(key) + ": \"" + *text + "\" is not a GUID" +
                          (names_allowed ? " or a region type name (data, board, firmware-info)" +
                                               names::DidYouMean(*text, {"data", "board", "firmware-info"})
                                         : ""));
    return *guid;
  }

 private:
  const toml::table& table_;
  std::string source_;
  std::string what_;
  std::string context_;
};

// A [region.fields] table: the firmware information region by its fields, as fwsim's
// [firmware_information] gives them.
std::vector<uint8_t> ReadFirmwareInfoFields(const toml::table& table, const std::string& source, size_t number) {
  const Reader reader(table, source, "region " + std::to_string(number) + ": fields: ",
                      "[[region]] " + std::to_string(number) + " fields");
  reader.Allow({"build_date", "build_time", "texts", "version", "product", "ccb_version", "release_date"});
  const auto date = [&](const char* key) -> std::optional<FirmwareInfoFields::Date> {
    const toml::node* node = reader.Find(key);
    if (node == nullptr) return std::nullopt;
    if (!node->is_date()) reader.Fail(node, std::string(key) + ": expected a date (2023-05-17)");
    const toml::date value = node->as_date()->get();
    return FirmwareInfoFields::Date{value.year, value.month, value.day};
  };
  FirmwareInfoFields fields;
  fields.build_date = date("build_date");
  fields.release_date = date("release_date");
  if (const toml::node* node = reader.Find("build_time")) {
    if (!node->is_time()) reader.Fail(node, "build_time: expected a time (09:05:07)");
    const toml::time value = node->as_time()->get();
    fields.build_time = FirmwareInfoFields::Time{value.hour, value.minute, value.second};
  }
  if (const toml::node* node = reader.Find("texts")) {
    const toml::array* texts = node->as_array();
    if (texts == nullptr || texts->size() > fields.texts.size())
      reader.Fail(node, "texts: expected an array of at most three strings");
    for (size_t i = 0; i < texts->size(); ++i) {
      if (!(*texts)[i].is_string()) reader.Fail(&(*texts)[i], "texts: expected an array of at most three strings");
      fields.texts[i] = *(*texts)[i].value<std::string>();
    }
  }
  fields.version = reader.Text("version");
  fields.product = reader.Text("product");
  fields.ccb_version = reader.Text("ccb_version");
  try {
    return FirmwareInfoRegion(fields);
  } catch (const std::invalid_argument& error) {
    reader.Fail(nullptr, error.what());
  }
}

std::optional<std::vector<uint8_t>> TryReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<uint8_t> ReadFile(const std::filesystem::path& path) {
  std::optional<std::vector<uint8_t>> bytes = TryReadFile(path);
  if (!bytes) throw LayoutError(path.string() + ": cannot be read");
  return std::move(*bytes);
}

Region ReadRegion(const toml::table& table, const std::string& source, size_t number,
                  const std::filesystem::path& directory) {
  const Reader reader(table, source, "region " + std::to_string(number) + ": ", "[[region]] " + std::to_string(number));
  reader.Allow({"type", "id", "sku", "key", "excluded", "offset", "size", "file", "fields", "fill", "volume", "verify",
                "attributes"});
  Region region;
  region.place = reader.Place(nullptr);
  region.type = reader.GuidOf("type", true);
  const bool board = IsBoardRegion(region.type);
  if (board) {
    if (reader.Find("id") != nullptr)
      reader.Fail(reader.Find("id"), "a board region's id is its sku, key and excluded");
    region.id = BoardRegionId(static_cast<uint16_t>(reader.Number("sku", UINT16_MAX).value_or(0)),
                              static_cast<uint16_t>(reader.Required("key", UINT16_MAX)),
                              reader.Flag("excluded").value_or(false) ? kBoardRegionExcluded : 0);
  } else {
    for (const char* key : {"sku", "key", "excluded"})
      if (reader.Find(key) != nullptr) reader.Fail(reader.Find(key), std::string(key) + " belongs to board regions");
    if (reader.Find("id") != nullptr) region.id = reader.GuidOf("id", false);
  }
  region.offset = reader.Required("offset");
  region.attributes = static_cast<uint32_t>(reader.Number("attributes", UINT32_MAX).value_or(0));
  if (region.attributes & kUnverified)
    reader.Fail(reader.Find("attributes"), "attributes: bit 0 is set by verify = false");
  if (!reader.Flag("verify").value_or(true)) region.attributes |= kUnverified;
  if (std::optional<uint64_t> fill = reader.Number("fill", UINT8_MAX)) region.fill = static_cast<uint8_t>(*fill);
  region.volume = reader.Flag("volume").value_or(false);
  if (const toml::node* fields = reader.Find("fields")) {
    if (region.type != *RegionTypeNamed("firmware-info"))
      reader.Fail(fields, "fields: only a firmware-info region is described by its fields");
    if (reader.Find("file") != nullptr) reader.Fail(reader.Find("file"), "file: a region has a file or its fields");
    if (!fields->is_table()) reader.Fail(fields, "fields: expected a table");
    region.contents = ReadFirmwareInfoFields(*fields->as_table(), source, number);
  }
  if (std::optional<std::string> file = reader.Text("file")) {
    // The layout's line, not the data file alone: the file is what the layout names.
    std::optional<std::vector<uint8_t>> contents = TryReadFile(directory / *file);
    if (!contents) reader.Fail(reader.Find("file"), "file: cannot read " + (directory / *file).string());
    region.contents = std::move(*contents);
  }

  const uint64_t needed = (region.volume ? kVolumeHeaderBytes : 0) + region.contents.size();
  region.size = reader.Number("size").value_or(needed);
  if (region.size < needed)
    reader.Fail(reader.Find("size"), "size: " + std::to_string(region.size) + " bytes cannot hold the " +
                                         std::to_string(needed) + " bytes of its contents");
  if (region.size == 0) reader.Fail(nullptr, "size is missing (or give a file)");
  return region;
}

}  // namespace

// Sku 3, key 0xFFFF and flags 0x8000 give 03 00 FF FF 00 80; the other ten bytes stay 0.
Guid BoardRegionId(uint16_t sku, uint16_t key, uint16_t flags) {
  Guid id{};
  const uint16_t words[] = {sku, key, flags};
  for (size_t i = 0; i < 3; ++i) {
    id[2 * i] = static_cast<uint8_t>(words[i]);
    id[2 * i + 1] = static_cast<uint8_t>(words[i] >> 8);
  }
  return id;
}

Layout ParseLayout(const std::string& text, const std::string& source_name, const std::filesystem::path& directory) {
  toml::table document;
  try {
    document = toml::parse(text, source_name);
  } catch (const toml::parse_error& error) {
    std::ostringstream message;
    message << source_name << ':' << error.source().begin.line << ':' << error.source().begin.column << ": "
            << error.description();
    throw LayoutError(message.str());
  }

  const Reader top(document, source_name, "", "the layout");
  top.Allow({"size", "base", "erased", "map", "region"});
  Layout layout;
  layout.source = source_name;
  layout.size = top.Required("size");
  layout.base = top.Required("base");
  layout.erased = static_cast<uint8_t>(top.Number("erased", UINT8_MAX).value_or(layout.erased));

  const toml::table* map = document["map"].as_table();
  if (map == nullptr) top.Fail(document.get("map"), "a [map] table is needed: where the flash device map goes");
  const Reader map_reader(*map, source_name, "map: ", "[map]");
  map_reader.Allow({"offset", "flash_base", "hash", "entry_offset", "entry_size"});
  layout.map_offset = map_reader.Required("offset");
  layout.flash_base = map_reader.Number("flash_base");
  if (const toml::node* hash = map->get("hash"); hash != nullptr && hash->is_string()) {
    if (hash->value<std::string>() != "sha256") map_reader.Fail(hash, "hash: the one algorithm is \"sha256\"");
  } else {
    layout.hash_type = static_cast<uint8_t>(map_reader.Number("hash", kHashTypeLimit).value_or(kHashSha256));
  }
  layout.entry_offset = static_cast<uint32_t>(map_reader.Number("entry_offset", UINT32_MAX).value_or(kHeaderBytes));
  layout.entry_size = static_cast<uint32_t>(map_reader.Number("entry_size", UINT32_MAX).value_or(kEntryBytes));

  if (const toml::node* regions = document.get("region")) {
    const toml::array* list = regions->as_array();
    if (list == nullptr || !list->is_array_of_tables()) top.Fail(regions, "region: expected [[region]] tables");
    size_t number = 0;
    for (const toml::node& region : *list)
      layout.regions.push_back(ReadRegion(*region.as_table(), source_name, ++number, directory));
  }
  return layout;
}

// For a bare file name parent_path() is empty, and content files are then found from the working
// directory.
Layout LoadLayout(const std::filesystem::path& file) {
  const std::vector<uint8_t> bytes = ReadFile(file);
  return ParseLayout(std::string(bytes.begin(), bytes.end()), file.string(), file.parent_path());
}

}  // namespace flashmap
