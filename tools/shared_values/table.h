// The table of values the driver shares with other firmware (docs/shared-values.toml), read and
// checked: every entry well formed, every name unique, every reference resolved. The schema is
// in tools/shared_values/README.md.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace value_table {

// Every problem of a refused table, one a line, each "file:line:column: message".
class TableError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Bits of Entry::direction: what the driver does with a value.
inline constexpr uint8_t kConsumes = 1;
inline constexpr uint8_t kProduces = 2;
// Bits of an access set: whether the driver reads or writes it.
inline constexpr uint8_t kRead = 1;
inline constexpr uint8_t kWritten = 2;

struct Guid {
  uint32_t data1 = 0;
  uint16_t data2 = 0;
  uint16_t data3 = 0;
  std::array<uint8_t, 8> data4{};
  friend bool operator==(const Guid&, const Guid&) = default;
};

// The registry form 01234567-89AB-CDEF-0123-456789ABCDEF, upper-case digits only.
std::optional<Guid> ParseGuid(std::string_view text);
std::string GuidText(const Guid& guid);

// A number as the table writes it, kept with its form so that pages show it the same way.
struct Number {
  uint64_t value = 0;
  bool hex = false;
};

// A size in bytes, or what stands in its place.
struct Extent {
  enum class Form { Bytes, Variable, NotGiven };
  Form form = Form::Bytes;
  uint64_t bytes = 0;
};

// The roles a GUID plays, with the heading the integration page gives each. The firmware's
// dispatcher alone uses some: the driver's code holds no constant for them.
struct Role {
  std::string_view name;
  std::string_view heading;
  bool dispatcher_only = false;
};
inline constexpr Role kRoles[] = {
    {"protocol", "Protocols"},
    {"architectural_protocol", "Architectural protocols", true},
    {"configuration_table", "Configuration tables"},
    {"hob", "HOBs"},
    {"event_group", "Event groups"},
    {"tag", "Tags"},
    {"variable_vendor", "Variable vendors"},
    {"token_space", "Token spaces"},
    {"lock_box", "Lock boxes"},
    {"smm_communication", "SMM communication headers"},
    {"flash_region", "Flash regions"},
    {"hii_package_list", "HII package lists"},
    {"hash_algorithm", "Hash algorithms"},
    {"trace_origin", "Trace origins"},
    {"firmware_file", "Firmware files", true},
};

struct GuidValue {
  std::optional<Guid> value;  // none: not given
  std::vector<std::string> roles;
  // A firmware file's dependency expressions: the interfaces, by entry name, that must all be
  // installed before the dispatcher starts the file's image. An SMM expression makes the file
  // a combined SMM/DXE one.
  std::vector<std::string> depex;
  std::optional<std::vector<std::string>> smm_depex;

  bool HasRole(std::string_view role) const;
  // Whether only the firmware's dispatcher uses the GUID.
  bool DispatcherOnly() const;
};

enum class PcdWidth { Bits8, Bits16, Bits32, Bits64, Bool, Pointer };

struct PcdValue {
  std::string token_space;
  std::optional<Number> token;  // none: every token of the space
  PcdWidth width = PcdWidth::Bits32;
  uint8_t access = 0;
};

struct VariableValue {
  std::string vendor;
  std::string variable_name;
  uint8_t access = 0;
  std::vector<std::string> attributes;  // names of constants, for a variable the driver writes
  std::optional<Number> attributes_value;
  std::optional<uint64_t> size;
};

struct IoPortValue {
  Number port;
  unsigned width = 8;
  uint8_t access = 0;
};

// A register at a fixed address (width) or a window (size).
struct MmioValue {
  Number address;
  std::optional<unsigned> width;
  std::optional<Extent> size;
  uint8_t access = 0;
};

struct PciFunctionValue {
  unsigned bus = 0;
  unsigned device = 0;
  unsigned function = 0;
};

// At an offset from its base: a PCI function's configuration space, a fixed address, or the
// address another register holds (a base address register).
struct RegisterValue {
  std::string base;
  Number offset;
  unsigned width = 32;
  uint64_t count = 1;
  uint64_t stride = 0;
  uint8_t access = 0;
};

// A function of another module's interface: its position among the members (from 1) or its
// byte offset in the interface.
struct MemberValue {
  std::string interface;
  std::optional<uint64_t> index;
  std::optional<Number> offset;
};

struct Field {
  std::string name;
  uint64_t offset = 0;
  Extent size;
  std::optional<std::variant<Number, std::string>> initial;
  std::string note;
};

struct RecordValue {
  Extent size;
  std::vector<Field> fields;
};

enum class Encoding { Ascii, Ucs2 };

// A code of a shared format: a number of `width` bits (none: not given) or a text.
struct ConstantValue {
  std::string group;
  unsigned width = 0;
  std::optional<Number> value;
  std::optional<std::string> text;
  Encoding encoding = Encoding::Ascii;
};

// In the order of Entry::value's alternatives.
enum class Kind { Guid, Pcd, Variable, IoPort, Mmio, PciFunction, Register, Member, Record, Constant };
inline constexpr size_t kKindCount = 10;
std::string_view KindName(Kind kind);

struct Entry {
  std::string name;
  uint8_t direction = 0;
  std::string step;
  std::string when_absent;
  std::string note;
  std::variant<GuidValue, PcdValue, VariableValue, IoPortValue, MmioValue, PciFunctionValue, RegisterValue, MemberValue,
               RecordValue, ConstantValue>
      value;

  Kind kind() const { return static_cast<Kind>(value.index()); }
};

struct Table {
  std::vector<Entry> entries;  // in the table's order
  const Entry* Find(std::string_view name) const;
};

Table LoadTable(const std::filesystem::path& file);
Table ParseTable(std::string_view text, const std::string& source_name);

}  // namespace value_table
