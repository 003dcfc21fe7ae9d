#include "tools/shared_values/table.h"

#include <toml++/toml.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>

namespace value_table {

namespace {

constexpr std::string_view kNotGiven = "not given";
constexpr std::string_view kVariable = "variable";
constexpr std::string_view kAnyToken = "any";

// The keys each kind takes besides the common ones, and whether its entries must say what the
// driver does when the value's owner is absent (codes and members belong to a format or an
// interface that is described on its own).
struct KindRules {
  std::string_view name;
  std::vector<std::string_view> keys;
  bool owner_absence;
};

const std::array<KindRules, kKindCount> kKinds = {{
    {"guid", {"value", "role", "depex", "smm_depex"}, true},
    {"pcd", {"token_space", "token", "width", "access"}, true},
    {"variable", {"vendor", "variable_name", "access", "attributes", "attributes_value", "size"}, true},
    {"io_port", {"port", "width", "access"}, true},
    {"mmio", {"address", "width", "size", "access"}, true},
    {"pci_function", {"bus", "device", "function"}, true},
    {"register", {"base", "offset", "width", "count", "stride", "access"}, true},
    {"member", {"interface", "index", "offset"}, false},
    {"record", {"size", "field"}, true},
    {"constant", {"group", "width", "value", "text", "encoding"}, false},
}};
const std::vector<std::string_view> kCommonKeys = {"name", "kind", "direction", "step", "when_absent", "note"};
const std::vector<std::string_view> kFieldKeys = {"name", "offset", "size", "initial", "note"};
const std::vector<std::string_view> kRoleNames = [] {
  std::vector<std::string_view> names;
  for (const Role& role : kRoles) names.push_back(role.name);
  return names;
}();
const std::vector<std::string_view> kDirections = {"consumes", "produces"};
const std::vector<std::string_view> kAccesses = {"read", "written"};

std::string Joined(const std::vector<std::string_view>& words) {
  std::string text;
  for (std::string_view word : words) text += (text.empty() ? "" : ", ") + std::string(word);
  return text;
}

bool IsIdentifier(std::string_view text) {
  const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; };
  if (text.empty() || !letter(text.front())) return false;
  return std::all_of(text.begin(), text.end(), [&](char c) { return letter(c) || (c >= '0' && c <= '9'); });
}

// Texts end up in C++ string literals and in a page; printable ASCII keeps both plain.
bool IsPrintableAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Hex digits of `text` as one number, or none when it holds anything else or too many digits.
std::optional<uint64_t> HexNumber(std::string_view text) {
  if (text.empty() || text.size() > 16) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    const int digit = HexValue(c);
    if (digit < 0) return std::nullopt;
    value = value << 4 | static_cast<uint64_t>(digit);
  }
  return value;
}

// An integer, or a hexadecimal string "0x..." for the 64-bit values TOML's signed integers
// cannot hold.
std::optional<Number> AsNumber(const toml::node& node) {
  if (const toml::value<int64_t>* integer = node.as_integer()) {
    if (integer->get() < 0) return std::nullopt;
    return Number{static_cast<uint64_t>(integer->get()), integer->flags() == toml::value_flags::format_as_hexadecimal};
  }
  if (const std::optional<std::string_view> text = node.value<std::string_view>(); text && text->starts_with("0x"))
    if (const std::optional<uint64_t> value = HexNumber(text->substr(2))) return Number{*value, true};
  return std::nullopt;
}

// Collects the problems of a whole table, so that one run names them all.
class Problems {
 public:
  explicit Problems(std::string source) : source_(std::move(source)) {}

  void Add(const toml::source_region& where, const std::string& message) {
    Add(where.begin.line, where.begin.column, message);
  }
  void Add(uint32_t line, uint32_t column, const std::string& message) {
    lines_.push_back(source_ + ':' + std::to_string(line) + ':' + std::to_string(column) + ": " + message);
  }
  size_t Count() const { return lines_.size(); }

  void ThrowIfAny() const {
    if (lines_.empty()) return;
    std::string text;
    for (const std::string& line : lines_) text += (text.empty() ? "" : "\n") + line;
    throw TableError(text);
  }

 private:
  std::string source_;
  std::vector<std::string> lines_;
};

// Reads the keys of one TOML table (an entry, or a field of a record), reporting each mistake
// at the node that holds it.
class KeyReader {
 public:
  KeyReader(const toml::table& table, std::string label, Problems& problems)
      : table_(table), label_(std::move(label)), problems_(problems) {}

  void Fail(const toml::node* node, const std::string& message) {
    problems_.Add(node != nullptr ? node->source() : table_.source(), label_ + ": " + message);
  }

  const toml::node* Find(std::string_view key) const { return table_.get(key); }
  bool Has(std::string_view key) const { return Find(key) != nullptr; }
  // Whether a value of this table was given as "not given", which then needs a note.
  bool NotGivenSeen() const { return not_given_; }

  void AllowOnly(const std::vector<std::string_view>& common, const std::vector<std::string_view>& own,
                 std::string_view what) {
    const auto known = [](const std::vector<std::string_view>& keys, std::string_view key) {
      return std::find(keys.begin(), keys.end(), key) != keys.end();
    };
    for (const auto& [key, node] : table_)
      if (!known(common, key.str()) && !known(own, key.str()))
        Fail(&node, "unknown key '" + std::string(key.str()) + "' for " + std::string(what));
  }

  std::optional<std::string> Text(std::string_view key, bool required) {
    const toml::node* node = Present(key, required);
    if (node == nullptr) return std::nullopt;
    std::optional<std::string> text = node->value<std::string>();
    if (!text || text->empty()) {
      Fail(node, std::string(key) + ": expected a non-empty string");
      return std::nullopt;
    }
    return text;
  }

  std::optional<Number> Integer(std::string_view key, bool required, uint64_t limit = UINT64_MAX) {
    const toml::node* node = Present(key, required);
    return node == nullptr ? std::nullopt : NumberAt(*node, key, limit);
  }

  // A number, or one of the words that may stand in its place; a word comes back as nullopt
  // in `number` and itself in `word`.
  struct NumberOrWord {
    std::optional<Number> number;
    std::string word;
  };
  std::optional<NumberOrWord> IntegerOr(std::string_view key, const std::vector<std::string_view>& words,
                                        uint64_t limit = UINT64_MAX) {
    const toml::node* node = Present(key, true);
    if (node == nullptr) return std::nullopt;
    if (const std::optional<std::string> text = node->value<std::string>()) {
      if (std::find(words.begin(), words.end(), *text) != words.end()) {
        not_given_ |= *text == kNotGiven;
        return NumberOrWord{std::nullopt, *text};
      }
      if (!text->starts_with("0x")) {
        Fail(node, std::string(key) + ": expected an integer or " + Quoted(words));
        return std::nullopt;
      }
    }
    const std::optional<Number> number = NumberAt(*node, key, limit);
    if (!number) return std::nullopt;
    return NumberOrWord{number, ""};
  }

  // A bit width out of `widths`.
  std::optional<unsigned> Width(std::string_view key, bool required, const std::vector<unsigned>& widths) {
    const std::optional<Number> width = Integer(key, required);
    if (!width) return std::nullopt;
    if (std::find(widths.begin(), widths.end(), width->value) == widths.end()) {
      std::string allowed;
      for (unsigned w : widths) allowed += (allowed.empty() ? "" : ", ") + std::to_string(w);
      Fail(Find(key), std::string(key) + ": " + std::to_string(width->value) + " is not a width (" + allowed + ")");
      return std::nullopt;
    }
    return static_cast<unsigned>(width->value);
  }

  // One word or an array of distinct words, each one of `allowed` (any word when it is empty).
  std::optional<std::vector<std::string>> Words(std::string_view key, bool required,
                                                const std::vector<std::string_view>& allowed) {
    const toml::node* node = Present(key, required);
    if (node == nullptr) return std::nullopt;
    std::vector<const toml::node*> items;
    if (const toml::array* array = node->as_array()) {
      for (const toml::node& item : *array) items.push_back(&item);
    } else {
      items.push_back(node);
    }
    std::vector<std::string> words;
    for (const toml::node* item : items) {
      const std::optional<std::string> word = item->value<std::string>();
      if (!word) {
        Fail(item, std::string(key) + ": expected a string or an array of strings");
        return std::nullopt;
      }
      if (!allowed.empty() && std::find(allowed.begin(), allowed.end(), *word) == allowed.end()) {
        Fail(item, std::string(key) + ": '" + *word + "' is not one of " + Joined(allowed));
        return std::nullopt;
      }
      if (std::find(words.begin(), words.end(), *word) != words.end()) {
        Fail(item, std::string(key) + ": '" + *word + "' is given twice");
        return std::nullopt;
      }
      words.push_back(*word);
    }
    if (words.empty()) {
      Fail(node, std::string(key) + ": expected at least one");
      return std::nullopt;
    }
    return words;
  }

  // A set of the two words of `names`, as bits 1 and 2.
  std::optional<uint8_t> Bits(std::string_view key, const std::vector<std::string_view>& names) {
    const std::optional<std::vector<std::string>> words = Words(key, true, names);
    if (!words) return std::nullopt;
    uint8_t bits = 0;
    for (const std::string& word : *words) bits |= word == names[0] ? 1 : 2;
    return bits;
  }

  // A GUID in registry form, or "not given" (none).
  std::optional<std::optional<Guid>> GuidOf(std::string_view key) {
    const std::optional<std::string> text = Text(key, true);
    if (!text) return std::nullopt;
    if (*text == kNotGiven) {
      not_given_ = true;
      return std::optional<Guid>{};
    }
    const std::optional<Guid> guid = ParseGuid(*text);
    if (!guid) {
      Fail(Find(key), std::string(key) + ": '" + *text +
                          "' is not a GUID of the form XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX (upper-case hex digits)");
      return std::nullopt;
    }
    return std::optional<Guid>{guid};
  }

 private:
  const toml::node* Present(std::string_view key, bool required) {
    const toml::node* node = Find(key);
    if (node == nullptr && required) Fail(nullptr, std::string(key) + " is missing");
    return node;
  }

  std::optional<Number> NumberAt(const toml::node& node, std::string_view key, uint64_t limit) {
    const std::optional<Number> number = AsNumber(node);
    if (!number) {
      Fail(&node, std::string(key) + ": expected a non-negative integer (or \"0x...\" above TOML's range)");
      return std::nullopt;
    }
    if (number->value > limit) {
      Fail(&node, std::string(key) + ": " + std::to_string(number->value) + " is out of range (0 to " +
                      std::to_string(limit) + ")");
      return std::nullopt;
    }
    return number;
  }

  static std::string Quoted(const std::vector<std::string_view>& words) {
    std::string text;
    for (std::string_view word : words) text += (text.empty() ? "\"" : " or \"") + std::string(word) + "\"";
    return text;
  }

  const toml::table& table_;
  std::string label_;
  Problems& problems_;
  bool not_given_ = false;
};

const std::vector<unsigned> kAccessWidths = {8, 16, 32, 64};
const std::vector<unsigned> kPortWidths = {8, 16, 32};

// Sets the entry's value when every key of its kind reads well; leaves it alone otherwise (the
// problems are reported).
class EntryReader {
 public:
  EntryReader(KeyReader& keys, Entry& entry, Problems& problems) : keys_(keys), entry_(entry), problems_(problems) {}

  void Read(Kind kind) {
    switch (kind) {
      case Kind::Guid: return ReadGuid();
      case Kind::Pcd: return ReadPcd();
      case Kind::Variable: return ReadVariable();
      case Kind::IoPort: return ReadIoPort();
      case Kind::Mmio: return ReadMmio();
      case Kind::PciFunction: return ReadPciFunction();
      case Kind::Register: return ReadRegister();
      case Kind::Member: return ReadMember();
      case Kind::Record: return ReadRecord();
      case Kind::Constant: return ReadConstant();
    }
  }

 private:
  void ReadGuid() {
    GuidValue guid;
    const auto value = keys_.GuidOf("value");
    const auto roles = keys_.Words("role", true, kRoleNames);
    if (!value || !roles) return;
    guid.value = *value;
    guid.roles = *roles;
    if (guid.HasRole("firmware_file")) {
      const auto depex = keys_.Words("depex", true, {});
      if (!depex) return;
      guid.depex = *depex;
      if (keys_.Has("smm_depex")) {
        guid.smm_depex = keys_.Words("smm_depex", true, {});
        if (!guid.smm_depex) return;
      }
    } else {
      for (std::string_view key : {"depex", "smm_depex"})
        if (keys_.Has(key))
          return keys_.Fail(keys_.Find(key), std::string(key) + " belongs to a guid entry with role firmware_file");
    }
    entry_.value = guid;
  }

  void ReadPcd() {
    PcdValue pcd;
    const auto space = keys_.Text("token_space", true);
    const auto token = keys_.IntegerOr("token", {kAnyToken});
    const auto width = PcdWidthOf();
    const auto access = keys_.Bits("access", kAccesses);
    if (!space || !token || !width || !access) return;
    pcd.token_space = *space;
    pcd.token = token->number;
    pcd.width = *width;
    pcd.access = *access;
    entry_.value = pcd;
  }

  std::optional<PcdWidth> PcdWidthOf() {
    const toml::node* node = keys_.Find("width");
    if (node != nullptr && node->is_string()) {
      const std::string word = *node->value<std::string>();
      if (word == "bool") return PcdWidth::Bool;
      if (word == "pointer") return PcdWidth::Pointer;
      keys_.Fail(node, "width: '" + word + "' is not 8, 16, 32, 64, \"bool\" or \"pointer\"");
      return std::nullopt;
    }
    const std::optional<unsigned> bits = keys_.Width("width", true, kAccessWidths);
    if (!bits) return std::nullopt;
    return *bits == 8    ? PcdWidth::Bits8
           : *bits == 16 ? PcdWidth::Bits16
           : *bits == 32 ? PcdWidth::Bits32
                         : PcdWidth::Bits64;
  }

  void ReadVariable() {
    VariableValue variable;
    const auto vendor = keys_.Text("vendor", true);
    const auto name = keys_.Text("variable_name", true);
    const auto access = keys_.Bits("access", kAccesses);
    if (!vendor || !name || !access) return;
    if (!IsPrintableAscii(*name)) return keys_.Fail(keys_.Find("variable_name"), "variable_name: printable ASCII only");
    const bool written = (*access & kWritten) != 0;
    if (written != keys_.Has("attributes") || written != keys_.Has("attributes_value"))
      return keys_.Fail(written ? nullptr : keys_.Find("attributes"),
                        written ? "a variable the driver writes needs attributes and attributes_value"
                                : "attributes belong to a variable the driver writes");
    if (written) {
      const auto attributes = keys_.Words("attributes", true, {});
      const auto number = keys_.Integer("attributes_value", true, UINT32_MAX);
      if (!attributes || !number) return;
      variable.attributes = *attributes;
      variable.attributes_value = number;
    }
    if (const auto size = keys_.Integer("size", false)) variable.size = size->value;
    variable.vendor = *vendor;
    variable.variable_name = *name;
    variable.access = *access;
    entry_.value = variable;
  }

  void ReadIoPort() {
    const auto port = keys_.Integer("port", true, UINT16_MAX);
    const auto width = keys_.Width("width", true, kPortWidths);
    const auto access = keys_.Bits("access", kAccesses);
    if (port && width && access) entry_.value = IoPortValue{*port, *width, *access};
  }

  void ReadMmio() {
    MmioValue mmio;
    const auto address = keys_.Integer("address", true);
    const auto access = keys_.Bits("access", kAccesses);
    if (keys_.Has("width") == keys_.Has("size"))
      return keys_.Fail(nullptr, "an mmio entry has a width (a register) or a size (a window), one of the two");
    if (keys_.Has("width")) {
      mmio.width = keys_.Width("width", true, kAccessWidths);
      if (!mmio.width) return;
    } else {
      mmio.size = ExtentOf(keys_, "size", {kNotGiven});
      if (!mmio.size) return;
    }
    if (!address || !access) return;
    mmio.address = *address;
    mmio.access = *access;
    entry_.value = mmio;
  }

  void ReadPciFunction() {
    const auto bus = keys_.Integer("bus", true, 255);
    const auto device = keys_.Integer("device", true, 31);
    const auto function = keys_.Integer("function", true, 7);
    if (bus && device && function)
      entry_.value = PciFunctionValue{static_cast<unsigned>(bus->value), static_cast<unsigned>(device->value),
                                      static_cast<unsigned>(function->value)};
  }

  void ReadRegister() {
    RegisterValue reg;
    const auto base = keys_.Text("base", true);
    const auto offset = keys_.Integer("offset", true);
    const auto width = keys_.Width("width", true, kAccessWidths);
    const auto access = keys_.Bits("access", kAccesses);
    const auto count = keys_.Integer("count", false);
    if (count && count->value == 0) return keys_.Fail(keys_.Find("count"), "count: at least 1");
    reg.count = count ? count->value : 1;
    if ((reg.count > 1) != keys_.Has("stride"))
      return keys_.Fail(reg.count > 1 ? nullptr : keys_.Find("stride"),
                        reg.count > 1 ? "stride is missing (count is above 1)" : "stride belongs to a count above 1");
    if (const auto stride = keys_.Integer("stride", false)) reg.stride = stride->value;
    if (!base || !offset || !width || !access) return;
    reg.base = *base;
    reg.offset = *offset;
    reg.width = *width;
    reg.access = *access;
    entry_.value = reg;
  }

  void ReadMember() {
    MemberValue member;
    const auto interface = keys_.Text("interface", true);
    if (keys_.Has("index") == keys_.Has("offset"))
      return keys_.Fail(nullptr, "a member has an index (from 1) or a byte offset, one of the two");
    if (const auto index = keys_.Integer("index", false)) {
      if (index->value == 0) return keys_.Fail(keys_.Find("index"), "index: members are counted from 1");
      member.index = index->value;
    }
    member.offset = keys_.Integer("offset", false);
    if (!interface || (!member.index && !member.offset)) return;
    member.interface = *interface;
    entry_.value = member;
  }

  void ReadRecord() {
    RecordValue record;
    const auto size = ExtentOf(keys_, "size", {kVariable, kNotGiven});
    const toml::node* node = keys_.Find("field");
    if (node == nullptr) return keys_.Fail(nullptr, "field is missing (an empty array where no offsets are given)");
    const toml::array* fields = node->as_array();
    if (fields == nullptr) return keys_.Fail(node, "field: expected an array of tables");
    if (fields->empty() && entry_.note.empty())
      return keys_.Fail(node, "field: a record without fields needs a note saying why");
    bool sound = size.has_value();
    for (const toml::node& item : *fields) {
      const toml::table* table = item.as_table();
      if (table == nullptr) {
        keys_.Fail(&item, "field: expected a table { name = ..., offset = ..., size = ... }");
        sound = false;
        continue;
      }
      std::optional<Field> field = ReadField(*table, record.fields.size() + 1);
      if (field) record.fields.push_back(*field);
      sound &= field.has_value();
    }
    if (!sound || !FieldsFit(*size, record.fields, *fields)) return;
    record.size = *size;
    entry_.value = record;
  }

  std::optional<Field> ReadField(const toml::table& table, size_t number) {
    KeyReader keys(table, "entry '" + entry_.name + "' field " + std::to_string(number), problems_);
    keys.AllowOnly(kFieldKeys, {}, "a field");
    Field field;
    const auto name = keys.Text("name", true);
    const auto offset = keys.Integer("offset", true);
    const auto size = ExtentOf(keys, "size", {kVariable});
    if (name && !IsIdentifier(*name)) keys.Fail(keys.Find("name"), "name: '" + *name + "' is not an identifier");
    if (const toml::node* initial = keys.Find("initial")) {
      if (const std::optional<std::string> text = initial->value<std::string>(); text && !text->starts_with("0x")) {
        field.initial = *text;
      } else if (const std::optional<Number> value = keys.Integer("initial", true)) {
        field.initial = *value;
      } else {
        return std::nullopt;
      }
    }
    if (const auto note = keys.Text("note", false)) field.note = *note;
    if (!name || !IsIdentifier(*name) || !offset || !size) return std::nullopt;
    field.name = *name;
    field.offset = offset->value;
    field.size = *size;
    return field;
  }

  // Fields in increasing offsets, none overlapping the next, names distinct, all inside a
  // record of known size. A field of variable size (a NUL-terminated text, say) runs up to the
  // next one at most.
  bool FieldsFit(const Extent& size, const std::vector<Field>& fields, const toml::array& nodes) {
    for (size_t i = 0; i < fields.size(); ++i) {
      const Field& field = fields[i];
      const toml::node* node = nodes.get(i);
      for (size_t j = 0; j < i; ++j)
        if (fields[j].name == field.name) return Refuse(node, "field '" + field.name + "' is named twice");
      if (i > 0) {
        const Field& previous = fields[i - 1];
        const uint64_t free_from = previous.offset + std::max<uint64_t>(previous.size.bytes, 1);
        if (field.offset < free_from)
          return Refuse(node, "field '" + field.name + "' at " + std::to_string(field.offset) + " overlaps '" +
                                  previous.name + "' or comes before it");
      }
      if (size.form == Extent::Form::Bytes && field.offset + field.size.bytes > size.bytes)
        return Refuse(node,
                      "field '" + field.name + "' ends past the record's " + std::to_string(size.bytes) + " bytes");
    }
    return true;
  }

  void ReadConstant() {
    ConstantValue constant;
    const auto group = keys_.Text("group", true);
    if (keys_.Has("value") == keys_.Has("text"))
      return keys_.Fail(nullptr, "a constant has a value (with a width) or a text (with an encoding), one of the two");
    if (keys_.Has("value")) {
      if (keys_.Has("encoding")) return keys_.Fail(keys_.Find("encoding"), "encoding belongs to a text");
      const auto width = keys_.Width("width", true, kAccessWidths);
      const auto value = keys_.IntegerOr("value", {kNotGiven});
      if (!width || !value) return;
      if (value->number && *width < 64 && value->number->value >> *width != 0)
        return keys_.Fail(keys_.Find("value"), "value: does not fit " + std::to_string(*width) + " bits");
      constant.width = *width;
      constant.value = value->number;
    } else {
      if (keys_.Has("width")) return keys_.Fail(keys_.Find("width"), "width belongs to a value");
      const auto text = keys_.Text("text", true);
      const auto encoding = keys_.Words("encoding", true, {"ascii", "ucs2"});
      if (!text || !encoding) return;
      if (!IsPrintableAscii(*text)) return keys_.Fail(keys_.Find("text"), "text: printable ASCII only");
      if (encoding->size() != 1) return keys_.Fail(keys_.Find("encoding"), "encoding: one of ascii, ucs2");
      constant.text = *text;
      constant.encoding = encoding->front() == "ascii" ? Encoding::Ascii : Encoding::Ucs2;
    }
    if (!group) return;
    constant.group = *group;
    entry_.value = constant;
  }

  // A size in bytes (above 0) or one of the words standing for one.
  static std::optional<Extent> ExtentOf(KeyReader& keys, std::string_view key,
                                        const std::vector<std::string_view>& words) {
    const auto size = keys.IntegerOr(key, words);
    if (!size) return std::nullopt;
    if (!size->number) return Extent{size->word == kVariable ? Extent::Form::Variable : Extent::Form::NotGiven, 0};
    if (size->number->value == 0) {
      keys.Fail(keys.Find(key), std::string(key) + ": a size is at least 1 byte");
      return std::nullopt;
    }
    return Extent{Extent::Form::Bytes, size->number->value};
  }

  bool Refuse(const toml::node* node, const std::string& message) {
    keys_.Fail(node, message);
    return false;
  }

  KeyReader& keys_;
  Entry& entry_;
  Problems& problems_;
};

std::string KindList() {
  std::string text;
  for (const KindRules& rules : kKinds) text += (text.empty() ? "" : ", ") + std::string(rules.name);
  return text;
}

std::string EntryLabel(const toml::table& table, size_t number) {
  const std::optional<std::string> name = table["name"].value<std::string>();
  return name && !name->empty() ? "entry '" + *name + "'" : "entry " + std::to_string(number);
}

// Reads one [[value]] table into `entry`; false when it has problems (they are reported).
bool ReadEntry(const toml::table& table, size_t number, Problems& problems, Entry& entry) {
  const size_t problems_before = problems.Count();
  KeyReader keys(table, EntryLabel(table, number), problems);
  const auto name = keys.Text("name", true);
  if (name && !IsIdentifier(*name))
    keys.Fail(keys.Find("name"), "name: '" + *name + "' is not an identifier (letters, digits and _)");
  entry.name = name.value_or("");
  entry.direction = keys.Bits("direction", kDirections).value_or(0);
  entry.step = keys.Text("step", true).value_or("");
  entry.note = keys.Text("note", false).value_or("");

  const auto kind_word = keys.Text("kind", true);
  if (!kind_word) return false;
  const auto rules =
      std::find_if(kKinds.begin(), kKinds.end(), [&](const KindRules& k) { return k.name == *kind_word; });
  if (rules == kKinds.end()) {
    keys.Fail(keys.Find("kind"), "kind: '" + *kind_word + "' is not one of " + KindList());
    return false;
  }
  keys.AllowOnly(kCommonKeys, rules->keys, "a " + *kind_word + " entry");
  entry.when_absent = keys.Text("when_absent", rules->owner_absence).value_or("");
  EntryReader(keys, entry, problems).Read(static_cast<Kind>(rules - kKinds.begin()));
  if (keys.NotGivenSeen() && entry.note.empty())
    keys.Fail(nullptr, "a value that is \"not given\" needs a note saying what is known instead");
  return problems.Count() == problems_before;
}

// The checks across entries: names are unique and every reference names an entry that fits.
class CrossCheck {
 public:
  CrossCheck(const Table& table, const std::vector<const toml::table*>& nodes, const std::vector<bool>& sound,
             Problems& problems)
      : table_(table), nodes_(nodes), sound_(sound), problems_(problems) {}

  void Run() {
    for (size_t i = 0; i < table_.entries.size(); ++i) {
      const Entry& entry = table_.entries[i];
      if (entry.name.empty()) continue;
      const auto [first, inserted] = index_.emplace(entry.name, i);
      if (!inserted)
        Keys(i).Fail(Keys(i).Find("name"), "name '" + entry.name + "' is taken by the entry at line " +
                                               std::to_string(nodes_[first->second]->source().begin.line));
    }
    for (size_t i = 0; i < table_.entries.size(); ++i)
      if (sound_[i]) Check(i);
  }

 private:
  KeyReader Keys(size_t i) const { return KeyReader(*nodes_[i], EntryLabel(*nodes_[i], i + 1), problems_); }

  void Check(size_t i) {
    const Entry& entry = table_.entries[i];
    if (const auto* pcd = std::get_if<PcdValue>(&entry.value))
      Refer(i, "token_space", pcd->token_space, GuidWithRole("token_space"), "guid entry with role token_space");
    if (const auto* variable = std::get_if<VariableValue>(&entry.value)) CheckVariable(i, *variable);
    if (const auto* reg = std::get_if<RegisterValue>(&entry.value)) CheckRegister(i, *reg);
    if (const auto* member = std::get_if<MemberValue>(&entry.value))
      Refer(i, "interface", member->interface, GuidWithRole("protocol"), "guid entry with role protocol");
    if (const auto* guid = std::get_if<GuidValue>(&entry.value)) CheckDepex(i, *guid);
  }

  // A dependency expression names interfaces that some module installs.
  void CheckDepex(size_t i, const GuidValue& guid) {
    const auto installed = [](const Entry& e) {
      const auto* named = std::get_if<GuidValue>(&e.value);
      return named != nullptr && named->value &&
             (named->HasRole("protocol") || named->HasRole("architectural_protocol"));
    };
    constexpr std::string_view kWanted = "given guid entry with role protocol or architectural_protocol";
    for (const std::string& name : guid.depex) Refer(i, "depex", name, installed, kWanted);
    if (guid.smm_depex)
      for (const std::string& name : *guid.smm_depex) Refer(i, "smm_depex", name, installed, kWanted);
  }

  void CheckVariable(size_t i, const VariableValue& variable) {
    Refer(i, "vendor", variable.vendor, GuidWithRole("variable_vendor"), "guid entry with role variable_vendor");
    if (!variable.attributes_value) return;
    uint64_t combined = 0;
    for (const std::string& attribute : variable.attributes) {
      const Entry* flag = Refer(i, "attributes", attribute, GivenConstant, "constant with a value");
      if (flag == nullptr) return;
      combined |= std::get<ConstantValue>(flag->value).value->value;
    }
    if (combined != variable.attributes_value->value)
      Keys(i).Fail(Keys(i).Find("attributes_value"),
                   "attributes_value: " + std::to_string(variable.attributes_value->value) +
                       " is not what the attributes named make, " + std::to_string(combined));
  }

  void CheckRegister(size_t i, const RegisterValue& reg) {
    const Entry* base = Refer(
        i, "base", reg.base,
        [&](const Entry& e) {
          return &e != &table_.entries[i] &&
                 (e.kind() == Kind::PciFunction || e.kind() == Kind::Mmio || e.kind() == Kind::Register);
        },
        "other pci_function, mmio or register entry");
    constexpr uint64_t kConfigSpaceEnd = 0x1000;
    const uint64_t end = reg.offset.value + (reg.count - 1) * reg.stride + reg.width / 8;
    if (base != nullptr && base->kind() == Kind::PciFunction && end > kConfigSpaceEnd)
      Keys(i).Fail(Keys(i).Find("offset"), "offset: reaches past the 4 KiB configuration space of " + reg.base);
  }

  static bool GivenConstant(const Entry& e) {
    const auto* constant = std::get_if<ConstantValue>(&e.value);
    return constant != nullptr && constant->value.has_value();
  }

  static std::function<bool(const Entry&)> GuidWithRole(std::string_view role) {
    return [role](const Entry& e) {
      const auto* guid = std::get_if<GuidValue>(&e.value);
      return guid != nullptr && guid->HasRole(role);
    };
  }

  // The entry `target` names when `fits` accepts it. A name whose entry has problems of its own
  // resolves to nothing without a further report.
  const Entry* Refer(size_t i, std::string_view key, const std::string& target,
                     const std::function<bool(const Entry&)>& fits, std::string_view wanted) {
    const auto found = index_.find(target);
    if (found != index_.end() && !sound_[found->second]) return nullptr;
    if (found != index_.end() && fits(table_.entries[found->second])) return &table_.entries[found->second];
    Keys(i).Fail(Keys(i).Find(key), std::string(key) + ": '" + target + "' names no " + std::string(wanted));
    return nullptr;
  }

  const Table& table_;
  const std::vector<const toml::table*>& nodes_;
  const std::vector<bool>& sound_;
  Problems& problems_;
  std::map<std::string, size_t> index_;
};

}  // namespace

std::optional<Guid> ParseGuid(std::string_view text) {
  constexpr size_t kLength = 36;
  if (text.size() != kLength) return std::nullopt;
  for (size_t dash : {8, 13, 18, 23})
    if (text[dash] != '-') return std::nullopt;
  const std::optional<uint64_t> parts[] = {HexNumber(text.substr(0, 8)), HexNumber(text.substr(9, 4)),
                                           HexNumber(text.substr(14, 4)), HexNumber(text.substr(19, 4)),
                                           HexNumber(text.substr(24, 12))};
  if (!std::all_of(std::begin(parts), std::end(parts), [](const auto& part) { return part.has_value(); }))
    return std::nullopt;
  Guid guid;
  guid.data1 = static_cast<uint32_t>(*parts[0]);
  guid.data2 = static_cast<uint16_t>(*parts[1]);
  guid.data3 = static_cast<uint16_t>(*parts[2]);
  // The last two groups are bytes in the order written.
  const uint64_t tail = *parts[3] << 48 | *parts[4];
  for (size_t i = 0; i < guid.data4.size(); ++i) guid.data4[i] = static_cast<uint8_t>(tail >> (56 - 8 * i));
  return guid;
}

std::string GuidText(const Guid& guid) {
  char text[37];
  const std::array<uint8_t, 8>& b = guid.data4;
  std::snprintf(text, sizeof text, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", guid.data1, guid.data2,
                guid.data3, b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7]);
  return text;
}

bool GuidValue::HasRole(std::string_view role) const {
  return std::find(roles.begin(), roles.end(), role) != roles.end();
}

bool GuidValue::DispatcherOnly() const {
  return std::all_of(roles.begin(), roles.end(), [](const std::string& name) {
    return std::any_of(std::begin(kRoles), std::end(kRoles),
                       [&](const Role& role) { return role.name == name && role.dispatcher_only; });
  });
}

std::string_view KindName(Kind kind) { return kKinds[static_cast<size_t>(kind)].name; }

const Entry* Table::Find(std::string_view name) const {
  const auto found = std::find_if(entries.begin(), entries.end(), [&](const Entry& e) { return e.name == name; });
  return found == entries.end() ? nullptr : &*found;
}

Table ParseTable(std::string_view text, const std::string& source_name) {
  Problems problems(source_name);
  toml::table document;
  try {
    document = toml::parse(text, source_name);
  } catch (const toml::parse_error& error) {
    problems.Add(error.source(), std::string(error.description()));
    problems.ThrowIfAny();
  }
  for (const auto& [key, node] : document)
    if (key.str() != "value")
      problems.Add(node.source(),
                   "unknown top-level key '" + std::string(key.str()) + "': entries are [[value]] tables");
  const toml::array* list = document["value"].as_array();
  if (list == nullptr || !list->is_array_of_tables()) {
    const toml::node* node = document.get("value");
    if (node == nullptr)
      problems.Add(1, 1, "no [[value]] entries");
    else
      problems.Add(node->source(), "value: expected [[value]] tables");
    problems.ThrowIfAny();
  }

  Table table;
  std::vector<const toml::table*> nodes;
  std::vector<bool> sound;
  for (const toml::node& item : *list) {
    nodes.push_back(item.as_table());
    table.entries.emplace_back();
    sound.push_back(ReadEntry(*nodes.back(), nodes.size(), problems, table.entries.back()));
  }
  CrossCheck(table, nodes, sound, problems).Run();
  problems.ThrowIfAny();
  return table;
}

Table LoadTable(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw TableError(file.string() + ": cannot be read");
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  return ParseTable(text, file.string());
}

}  // namespace value_table
