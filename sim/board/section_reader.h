// What the sections of a board file read with: one list of errors for the whole file, and a
// reader for TOML tables that checks each value's type and reports every key nobody asked for,
// so that a typo never vanishes silently.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <toml++/toml.h>

#include "platform/guid.h"
#include "sim/board/board_file.h"
#include "tools/names/did_you_mean.h"

namespace sim {

class BoardFileReader {
 public:
  explicit BoardFileReader(std::string file) : file_(std::move(file)) {}

  void Error(const toml::source_region& where, std::string message);
  void Error(std::string message);  // about the file as a whole
  // The errors in the order of their places in the file.
  std::vector<BoardFileError> TakeErrors();

  // Values that were given but could not be read, as "[platform].smm": a check that relies on
  // one is not made, since what it would say follows from the first mistake, not from the file.
  void Unreadable(std::string key) { unreadable_.insert(std::move(key)); }
  bool IsUnreadable(std::string_view key) const { return unreadable_.contains(key); }

 private:
  std::string file_;
  std::vector<BoardFileError> errors_;
  std::set<std::string, std::less<>> unreadable_;
};

// "an integer", "a table": what a person calls a TOML value's type.
std::string TypeName(const toml::node& node);

// `; did you mean "path"?`, as flashmap says it too.
using names::DidYouMean;

// A string a key may hold, and what it stands for.
template <class T>
struct Choice {
  std::string_view name;
  T value;
};

// The name of the value's choice, for reports.
template <class T, size_t N>
std::string_view NameOf(const Choice<T> (&choices)[N], T value) {
  for (const Choice<T>& choice : choices)
    if (choice.value == value) return choice.name;
  return "?";
}

class TableReader {
 public:
  enum class Need { Optional, Required };

  // `context` names the table in messages: "[firmware]", "[[device]]".
  TableReader(BoardFileReader& file, const toml::table& table, std::string context);
  // Reports the keys that were never looked up, unless SkipUnread was called.
  ~TableReader();
  TableReader(const TableReader&) = delete;
  TableReader& operator=(const TableReader&) = delete;

  BoardFileReader& File() { return file_; }
  const std::string& Context() const { return context_; }
  void SetContext(std::string context) { context_ = std::move(context); }

  // Each lookup returns nullopt (or null) when the key is absent or its value has the wrong
  // type; a wrong type, and a required key that is absent, are errors.
  std::optional<std::string> String(std::string_view key, Need need = Need::Optional);
  std::optional<bool> Bool(std::string_view key);
  std::optional<uint32_t> Uint32(std::string_view key, Need need = Need::Optional);
  // TOML integers are signed 64-bit, so this reads up to 0x7FFFFFFFFFFFFFFF.
  std::optional<uint64_t> Uint64(std::string_view key, Need need = Need::Optional);
  // One or more bytes (`min_bytes` or more) as pairs of hex digits, with spaces and line breaks
  // between them allowed.
  std::optional<std::vector<uint8_t>> Hex(std::string_view key, Need need = Need::Optional, size_t min_bytes = 1);
  // A GUID in its registry form (8-4-4-4-12 hex digits) or by a name reports give it
  // ("TscFrequency").
  std::optional<EFI_GUID> Guid(std::string_view key, Need need = Need::Optional);
  // The value of the choice the string names; any other string is an error: it "is not `what`"
  // with the names listed, a likely one, and `hint` after them.
  template <class T, size_t N>
  std::optional<T> OneOf(std::string_view key, const Choice<T> (&choices)[N], std::string_view what,
                         Need need = Need::Optional, std::string_view hint = {}) {
    std::vector<std::string_view> names;
    for (const Choice<T>& choice : choices) names.push_back(choice.name);
    std::optional<size_t> index = OneOfNames(key, names, what, need, hint);
    if (!index) return std::nullopt;
    return choices[*index].value;
  }
  const toml::array* Array(std::string_view key, Need need = Need::Optional);
  // A value of any type, left to the caller to check.
  const toml::node* Value(std::string_view key);

  // Where the key's value is, or the table itself when it is absent.
  toml::source_region Where(std::string_view key) const;
  // An error about what the key's value holds.
  void Error(std::string_view key, const std::string& message);
  // Whether the key's value was given but could not be read: a wrong type, a name of no choice,
  // an error about it. The file knows it too, under the table's first context and the key.
  bool Unreadable(std::string_view key) const { return file_.IsUnreadable(Key(key)); }
  // The table is not read on (its kind is unknown, say): its other keys are not reported.
  void SkipUnread() { skip_unread_ = true; }

 private:
  std::optional<size_t> OneOfNames(std::string_view key, const std::vector<std::string_view>& names,
                                   std::string_view what, Need need, std::string_view hint);
  const toml::node* Lookup(std::string_view key, Need need, toml::node_type type, const char* type_name);
  std::string Key(std::string_view key) const { return name_ + "." + std::string(key); }

  BoardFileReader& file_;
  const toml::table& table_;
  std::string context_;
  // The context it was made with, which names its unreadable values; of a table in an array, the
  // table's place too, since the array's tables share their context.
  std::string name_;
  std::set<std::string, std::less<>> asked_;
  bool skip_unread_ = false;
};

// The elements of an array that are tables; every other element is an error ("`what` must hold
// tables").
std::vector<const toml::table*> TablesIn(BoardFileReader& file, const toml::array& array, std::string_view what);

struct StringValue {
  std::string text;
  toml::source_region where;
};
// The elements of an array that are strings; every other element is an error.
std::vector<StringValue> StringsIn(BoardFileReader& file, const toml::array& array, std::string_view what);

// The top-level value of a section as a table; anything else is an error.
const toml::table* SectionTable(BoardFileReader& file, const toml::node& node, std::string_view key);

}  // namespace sim
