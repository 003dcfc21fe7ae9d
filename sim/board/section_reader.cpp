#include "sim/board/section_reader.h"

#include <algorithm>

#include "sim/text/device_path_values.h"
#include "sim/text/guid_text.h"

namespace sim {

namespace {

BoardFileError ErrorAt(const std::string& file, const toml::source_region& where, std::string message) {
  return {file, where.begin.line, where.begin.column, std::move(message)};
}

std::string Quoted(std::string_view key) { return "\"" + std::string(key) + "\""; }

}  // namespace

std::string BoardFileError::Text() const {
  if (line == 0) return file + ": " + message;
  return file + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + message;
}

void BoardFileReader::Error(const toml::source_region& where, std::string message) {
  errors_.push_back(ErrorAt(file_, where, std::move(message)));
}

void BoardFileReader::Error(std::string message) { errors_.push_back({file_, 0, 0, std::move(message)}); }

std::vector<BoardFileError> BoardFileReader::TakeErrors() {
  std::stable_sort(errors_.begin(), errors_.end(), [](const BoardFileError& a, const BoardFileError& b) {
    return a.line != b.line ? a.line < b.line : a.column < b.column;
  });
  // The move empties the list, so a second call returns only errors added since.
  return std::move(errors_);
}

std::string TypeName(const toml::node& node) {
  switch (node.type()) {
    case toml::node_type::table: return "a table";
    case toml::node_type::array: return "an array";
    case toml::node_type::string: return "a string";
    case toml::node_type::integer: return "an integer";
    case toml::node_type::floating_point: return "a float";
    case toml::node_type::boolean: return "a boolean";
    case toml::node_type::date: return "a date";
    case toml::node_type::time: return "a time";
    case toml::node_type::date_time: return "a date-time";
    case toml::node_type::none: break;
  }
  return "nothing";
}

TableReader::TableReader(BoardFileReader& file, const toml::table& table, std::string context)
    : file_(file),
      table_(table),
      context_(std::move(context)),
      name_(context_.starts_with("[[") || context_.starts_with("a ")
                ? context_ + "@" + std::to_string(table.source().begin.line) + ":" +
                      std::to_string(table.source().begin.column)
                : context_) {}

TableReader::~TableReader() {
  // The keys asked for double as the list of valid ones. A caller that leaves before asking for
  // the rest must call SkipUnread, or valid keys are reported as unknown.
  if (skip_unread_) return;
  std::vector<std::string_view> known(asked_.begin(), asked_.end());
  for (auto&& [key, value] : table_) {
    if (asked_.contains(key.str())) continue;
    file_.Error(key.source(), "unknown key " + Quoted(key.str()) + " in " + context_ + DidYouMean(key.str(), known));
  }
}

const toml::node* TableReader::Lookup(std::string_view key, Need need, toml::node_type type, const char* type_name) {
  asked_.emplace(key);
  const toml::node* node = table_.get(key);
  if (node == nullptr) {
    if (need == Need::Required) file_.Error(table_.source(), context_ + " needs " + Quoted(key));
    return nullptr;
  }
  if (node->type() != type) {
    file_.Error(node->source(), Quoted(key) + " must be " + type_name + ", not " + TypeName(*node));
    file_.Unreadable(Key(key));
    return nullptr;
  }
  return node;
}

std::optional<std::string> TableReader::String(std::string_view key, Need need) {
  const toml::node* node = Lookup(key, need, toml::node_type::string, "a string");
  if (node == nullptr) return std::nullopt;
  return node->as_string()->get();
}

std::optional<bool> TableReader::Bool(std::string_view key) {
  const toml::node* node = Lookup(key, Need::Optional, toml::node_type::boolean, "true or false");
  if (node == nullptr) return std::nullopt;
  return node->as_boolean()->get();
}

std::optional<uint32_t> TableReader::Uint32(std::string_view key, Need need) {
  const toml::node* node = Lookup(key, need, toml::node_type::integer, "an integer");
  if (node == nullptr) return std::nullopt;
  int64_t value = node->as_integer()->get();
  // Checked before narrowing, since the cast would turn 0x100000000 into 0.
  if (value < 0 || value > int64_t{UINT32_MAX}) {
    file_.Error(node->source(), Quoted(key) + " must be from 0 to 0xFFFFFFFF, not " + std::to_string(value));
    return std::nullopt;
  }
  return static_cast<uint32_t>(value);
}

std::optional<uint64_t> TableReader::Uint64(std::string_view key, Need need) {
  const toml::node* node = Lookup(key, need, toml::node_type::integer, "an integer");
  if (node == nullptr) return std::nullopt;
  int64_t value = node->as_integer()->get();
  // The cast alone would turn -1 into 0xFFFFFFFFFFFFFFFF.
  if (value < 0) {
    file_.Error(node->source(), Quoted(key) + " must not be negative, not " + std::to_string(value));
    return std::nullopt;
  }
  return static_cast<uint64_t>(value);
}

std::optional<std::vector<uint8_t>> TableReader::Hex(std::string_view key, Need need, size_t min_bytes) {
  std::optional<std::string> text = String(key, need);
  if (!text) return std::nullopt;
  // "01 02" reaches the parser as "0102". The cast to unsigned char is needed because isspace is
  // undefined for negative values.
  std::erase_if(*text, [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; });
  std::optional<std::vector<uint8_t>> bytes = dp_text::ParseHexData(*text);
  if (!bytes || bytes->size() < min_bytes) {
    Error(key, Quoted(key) + " must be " + (min_bytes == 0 ? "bytes" : "one or more bytes") +
                   " as pairs of hex digits, spaces allowed between them");
    return std::nullopt;
  }
  return bytes;
}

std::optional<EFI_GUID> TableReader::Guid(std::string_view key, Need need) {
  std::optional<std::string> text = String(key, need);
  if (!text) return std::nullopt;
  std::optional<EFI_GUID> guid = dp_text::ParseGuid(*text);
  // Names come second, so text that parses as a GUID is never looked up as a name.
  if (!guid) guid = GuidNamed(*text);
  if (!guid) {
    Error(key, Quoted(key) + " must be a GUID, 8-4-4-4-12 hex digits, or the name of one the simulator knows; \"" +
                   *text + "\" is neither");
  }
  return guid;
}

std::optional<size_t> TableReader::OneOfNames(std::string_view key, const std::vector<std::string_view>& names,
                                              std::string_view what, Need need, std::string_view hint) {
  std::optional<std::string> text = String(key, need);
  if (!text) return std::nullopt;
  auto found = std::find(names.begin(), names.end(), *text);
  // OneOf uses this position as an index into its choices, so names must keep their order. The
  // match is case-sensitive but the hint is not: "Inside" fails and is offered "inside".
  if (found != names.end()) return static_cast<size_t>(found - names.begin());
  std::string listed;
  for (std::string_view name : names) listed += (listed.empty() ? "" : ", ") + std::string(name);
  Error(key, Quoted(*text) + " is not " + std::string(what) + " (" + listed + ")" + DidYouMean(*text, names) +
                 std::string(hint));
  return std::nullopt;
}

const toml::array* TableReader::Array(std::string_view key, Need need) {
  const toml::node* node = Lookup(key, need, toml::node_type::array, "an array");
  return node == nullptr ? nullptr : node->as_array();
}

const toml::node* TableReader::Value(std::string_view key) {
  // Marks the key as read whatever it holds, and reports neither absence nor type.
  asked_.emplace(key);
  return table_.get(key);
}

// Leaves asked_ alone, so locating a key for a message does not count as reading it.
toml::source_region TableReader::Where(std::string_view key) const {
  const toml::node* node = table_.get(key);
  return node == nullptr ? table_.source() : node->source();
}

void TableReader::Error(std::string_view key, const std::string& message) {
  file_.Error(Where(key), message);
  if (table_.contains(key)) file_.Unreadable(Key(key));
}

// The pointers lead into array, which must outlive them. Rejected elements leave no gap, so
// positions in the result can differ from those in array.
std::vector<const toml::table*> TablesIn(BoardFileReader& file, const toml::array& array, std::string_view what) {
  std::vector<const toml::table*> tables;
  for (const toml::node& element : array) {
    if (const toml::table* table = element.as_table())
      tables.push_back(table);
    else
      file.Error(element.source(), std::string(what) + " must hold tables, not " + TypeName(element));
  }
  return tables;
}

std::vector<StringValue> StringsIn(BoardFileReader& file, const toml::array& array, std::string_view what) {
  std::vector<StringValue> strings;
  for (const toml::node& element : array) {
    if (const toml::value<std::string>* text = element.as_string())
      strings.push_back({text->get(), element.source()});
    else
      file.Error(element.source(), std::string(what) + " must hold strings, not " + TypeName(element));
  }
  return strings;
}

// Null means the error is already reported, so the caller need only return.
const toml::table* SectionTable(BoardFileReader& file, const toml::node& node, std::string_view key) {
  const toml::table* table = node.as_table();
  if (table == nullptr) file.Error(node.source(), Quoted(key) + " must be a table, not " + TypeName(node));
  return table;
}

}  // namespace sim
