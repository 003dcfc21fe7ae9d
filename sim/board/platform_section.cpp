// [platform]: what the platform gives the driver beyond UEFI itself: the HOB list the PEI phase
// handed over, configuration tables, the PCD database, SMM, the interfaces of other firmware
// modules, the rates of the time-stamp counter and the 8254, and how the driver image is loaded.
#include "sim/board/platform_section.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <utility>

#include "platform/boot_script.h"
#include "platform/hob.h"
#include "platform/protocols/shared_interfaces.h"
#include "sim/board/sections.h"
#include "sim/text/guid_text.h"
#include "sim/text/hex_text.h"

namespace sim {

namespace {

using Need = TableReader::Need;
using Config = PlatformServicesConfig;
using PcdType = PcdDatabase::Type;

constexpr Choice<EFI_MEMORY_TYPE> kDriverImages[] = {
    {"boot_services", EfiBootServicesCode},
    {"runtime", EfiRuntimeServicesCode},
};
constexpr Choice<SmmPresence> kSmm[] = {
    {"none", SmmPresence::None},
    {"outside", SmmPresence::DriverOutsideSmm},
    {"inside", SmmPresence::DriverInsideSmm},
};
constexpr Choice<Arrival> kPresences[] = {
    {"absent", Arrival::Absent},
    {"present", Arrival::BeforeDriver},
};
constexpr Choice<PcdType> kPcdTypes[] = {
    {"UINT8", PcdType::U8},   {"UINT16", PcdType::U16},   {"UINT32", PcdType::U32},
    {"UINT64", PcdType::U64}, {"BOOLEAN", PcdType::Bool}, {"VOID*", PcdType::Pointer},
};

// The interfaces of other modules a board gives as bytes: those whose contents the driver only
// keeps a pointer to, never calls through, in the sizes their fixed layouts have.
struct DataInterface {
  const EFI_GUID* guid;
  size_t size;
};
constexpr DataInterface kDataInterfaces[] = {
    {&SHARED_LIST_PROTOCOL_GUID, 2 * sizeof(void*)},
    {&SHARED_STATE_PROTOCOL_GUID, sizeof(SHARED_STATE_RECORD)},
};

// A GUID HOB's length is 16 bits, and counts its 24-byte header and the padding to 8 bytes.
constexpr size_t kMaxGuidHobData = 0xFFF8 - sizeof(EFI_HOB_GUID_TYPE);

// The entries given so far, by what must be distinct among them.
template <class Key, class Less = std::less<Key>>
class Distinct {
 public:
  // False, with an error at the entry's `key`, for an entry like one before it.
  bool First(TableReader& entry, std::string_view key, const Key& value, const std::string& what) {
    auto [earlier, added] = first_.try_emplace(value, entry.Where(key));
    if (!added)
      entry.Error(key,
                  "a second " + what + " (the first is at line " + std::to_string(earlier->second.begin.line) + ")");
    return added;
  }

 private:
  std::map<Key, toml::source_region, Less> first_;
};

// The table under a table of the section, written [platform.KEY]; null when there is none.
const toml::table* TableUnder(TableReader& parent, std::string_view key) {
  const toml::node* value = parent.Value(key);
  return value == nullptr ? nullptr : SectionTable(parent.File(), *value, key);
}

// The tables of an array of tables under a table of the section, written [[platform.KEY]].
std::vector<const toml::table*> TablesUnder(TableReader& parent, std::string_view key, const std::string& written) {
  const toml::node* value = parent.Value(key);
  if (value == nullptr) return {};
  const toml::array* array = value->as_array();
  if (array == nullptr) {
    parent.Error(key, "\"" + std::string(key) + "\" must be an array of tables, written " + written);
    return {};
  }
  return TablesIn(parent.File(), *array, "\"" + std::string(key) + "\"");
}

void ReadHobList(TableReader& platform, Config& services) {
  const toml::table* table = TableUnder(platform, "hob_list");
  if (table == nullptr) return;
  TableReader list(platform.File(), *table, "[platform.hob_list]");
  services.hob_list.emplace();
  for (const toml::table* entry : TablesUnder(list, "guid_hob", "[[platform.hob_list.guid_hob]]")) {
    TableReader hob(platform.File(), *entry, "a [[platform.hob_list.guid_hob]]");
    std::optional<EFI_GUID> guid = hob.Guid("guid", Need::Required);
    std::optional<std::vector<uint8_t>> data = hob.Hex("hex", Need::Required, 0);
    if (data && data->size() > kMaxGuidHobData) {
      hob.Error("hex", "a GUID HOB holds at most " + std::to_string(kMaxGuidHobData) +
                           " bytes of data, its length being 16 bits");
      continue;
    }
    if (guid && data) services.hob_list->push_back({*guid, std::move(*data)});
  }
}

// The entries of [[platform.KEY]], a GUID and its bytes each, a GUID at most once, that `fits`
// accepts (it reports why it refuses one), into `entries`.
template <class Entry, class Fits>
void ReadGuidEntries(TableReader& platform, std::string_view key, std::string_view what, std::vector<Entry>& entries,
                     Fits fits) {
  const std::string written = "[[platform." + std::string(key) + "]]";
  Distinct<EFI_GUID, GuidLess> given;
  for (const toml::table* table : TablesUnder(platform, key, written)) {
    TableReader entry(platform.File(), *table, "a " + written);
    std::optional<EFI_GUID> guid = entry.Guid("guid", Need::Required);
    std::optional<std::vector<uint8_t>> bytes = entry.Hex("hex", Need::Required);
    if (!guid || !bytes || !fits(entry, *guid, *bytes)) continue;
    if (given.First(entry, "guid", *guid, std::string(what) + " " + GuidName(*guid)))
      entries.push_back({*guid, std::move(*bytes)});
  }
}

void ReadConfigurationTables(TableReader& platform, Config& services) {
  ReadGuidEntries(platform, "configuration_table", "configuration table", services.configuration_tables,
                  [](TableReader& table, const EFI_GUID& guid, const std::vector<uint8_t>&) {
                    if (guid != EFI_HOB_LIST_GUID) return true;
                    table.Error("guid", "the HOB list's table is built from [platform.hob_list]");
                    return false;
                  });
}

// A value given by `value`, in the token's type, as the database keeps it: little-endian.
std::optional<std::vector<uint8_t>> ReadPcdNumber(TableReader& token, PcdType type) {
  if (type == PcdType::Pointer) {
    token.Error("value", "a VOID* token's value is given as \"hex\"");
    return std::nullopt;
  }
  size_t size = PcdDatabase::SizeOf(type);
  uint64_t number = 0;
  if (type == PcdType::Bool) {
    std::optional<bool> flag = token.Bool("value");
    if (!flag) return std::nullopt;
    number = *flag ? 1 : 0;
  } else {
    std::optional<uint64_t> value = token.Uint64("value");
    if (!value) return std::nullopt;
    if (size < sizeof number && *value >> (8 * size) != 0) {
      token.Error("value", "a " + std::string(PcdTypeName(type)) + " value is at most " +
                               HexNumber((uint64_t{1} << (8 * size)) - 1) + ", not " + HexNumber(*value));
      return std::nullopt;
    }
    number = *value;
  }
  std::vector<uint8_t> bytes(size);
  std::memcpy(bytes.data(), &number, size);  // the host is little-endian, as the firmware is
  return bytes;
}

std::optional<std::vector<uint8_t>> ReadPcdValue(TableReader& token, PcdType type) {
  const bool has_value = token.Value("value") != nullptr;
  const bool has_hex = token.Value("hex") != nullptr;
  if (has_value == has_hex) {
    token.Error(has_value ? "hex" : "value",
                token.Context() + (has_value ? " has both" : " needs one of") + " \"value\" and \"hex\"");
    return std::nullopt;
  }
  if (has_value) return ReadPcdNumber(token, type);
  std::optional<std::vector<uint8_t>> bytes = token.Hex("hex");
  size_t size = PcdDatabase::SizeOf(type);
  if (bytes && type != PcdType::Pointer && bytes->size() != size) {
    token.Error("hex", "a " + std::string(PcdTypeName(type)) + " value is " + std::to_string(size) + " bytes, not " +
                           std::to_string(bytes->size()));
    return std::nullopt;
  }
  return bytes;
}

struct TokenPlace {
  EFI_GUID space;
  UINTN number;
  bool operator<(const TokenPlace& other) const {
    if (number != other.number) return number < other.number;
    return GuidLess{}(space, other.space);
  }
};

// The boot script records are published at run time, by whichever module starts first; a board
// that put an address there would have the driver and the other modules follow it anywhere.
bool HoldsRunTimeAddress(const EFI_GUID& space, uint64_t number) {
  return space == BOOT_SCRIPT_TOKEN_SPACE_GUID &&
         (number == BOOT_SCRIPT_RECORD_TOKEN || number == SMM_BOOT_SCRIPT_RECORD_TOKEN);
}

void ReadPcd(TableReader& platform, Config& services) {
  const toml::table* table = TableUnder(platform, "pcd");
  if (table == nullptr) return;
  TableReader pcd(platform.File(), *table, "[platform.pcd]");
  services.pcd.emplace();
  Distinct<TokenPlace> tokens;
  for (const toml::table* entry : TablesUnder(pcd, "token", "[[platform.pcd.token]]")) {
    TableReader token(platform.File(), *entry, "a [[platform.pcd.token]]");
    std::optional<EFI_GUID> space = token.Guid("space", Need::Required);
    std::optional<uint64_t> number = token.Uint64("number", Need::Required);
    std::optional<PcdType> type = token.OneOf("type", kPcdTypes, "a PCD type", Need::Required);
    std::optional<uint32_t> max_size = token.Uint32("max_size");
    if (!type) {
      token.SkipUnread();
      continue;
    }
    std::optional<std::vector<uint8_t>> bytes = ReadPcdValue(token, *type);
    if (number && *number == 0) {
      token.Error("number", "token number 0 is not a token: the database numbers its tokens from 1");
      continue;
    }
    if (max_size && *type != PcdType::Pointer) {
      token.Error("max_size", "\"max_size\" is the most a VOID* token holds; a " + std::string(PcdTypeName(*type)) +
                                  " token holds its width");
      continue;
    }
    if (max_size && bytes && *max_size < bytes->size()) {
      token.Error("max_size", "\"max_size\" is at least the value's " + std::to_string(bytes->size()) + " bytes");
      continue;
    }
    if (!space || !number || !bytes) continue;
    if (HoldsRunTimeAddress(*space, *number) &&
        std::any_of(bytes->begin(), bytes->end(), [](uint8_t b) { return b; })) {
      token.Error("number",
                  "token " + HexNumber(*number) +
                      " holds the address of a boot script record, published at run time: a board leaves it 0");
      continue;
    }
    if (!tokens.First(token, "number", {*space, *number},
                      "token " + HexNumber(*number) + " in the space " + GuidName(*space)))
      continue;
    services.pcd->push_back({*space, *number, *type, std::move(*bytes), max_size.value_or(0)});
  }
}

void ReadInterfaces(TableReader& platform, Config& services) {
  ReadGuidEntries(platform, "interface", "interface", services.interfaces,
                  [](TableReader& interface, const EFI_GUID& guid, const std::vector<uint8_t>& contents) {
                    const DataInterface* known = nullptr;
                    for (const DataInterface& data : kDataInterfaces)
                      if (*data.guid == guid) known = &data;
                    if (known == nullptr) {
                      interface.Error("guid",
                                      "an interface given as bytes is one the driver never calls through: "
                                      "SharedList or SharedState, not " +
                                          GuidName(guid));
                      return false;
                    }
                    if (contents.size() == known->size) return true;
                    interface.Error("hex", "the " + GuidName(guid) + " interface is " + std::to_string(known->size) +
                                               " bytes, not " + std::to_string(contents.size()));
                    return false;
                  });
}

void Read(const toml::node& value, BoardFileReader& file, BoardDescription& board) {
  const toml::table* table = SectionTable(file, value, "platform");
  if (table == nullptr) return;
  TableReader platform(file, *table, "[platform]");
  PlatformDescription& description = board.platform;
  Config& services = description.services;
  description.driver_code_type =
      platform.OneOf("driver_image", kDriverImages, "a driver image").value_or(description.driver_code_type);
  services.smm = platform.OneOf("smm", kSmm, "where the driver runs").value_or(services.smm);
  constexpr std::string_view kLater = "; an interface that arrives after the driver is an install [[event]]";
  for (auto [key, arrival] : {std::pair{"pointer_registry", &services.pointer_registry},
                              std::pair{"watched_interface", &services.watched_interface}})
    *arrival = platform.OneOf(key, kPresences, "a presence", Need::Optional, kLater).value_or(*arrival);
  services.tsc_hz = platform.Uint64("tsc_hz").value_or(services.tsc_hz);
  services.pit_input_clock_hz = platform.Uint64("pit_clock_hz").value_or(services.pit_input_clock_hz);
  ReadHobList(platform, services);
  ReadConfigurationTables(platform, services);
  ReadPcd(platform, services);
  ReadInterfaces(platform, services);
}

// The services [platform] gives are the ground the later sections' set-up adds to.
void Configure(const BoardDescription& board, BoardSetUp& setup) {
  setup.platform = board.platform.services;
  setup.driver.image_code_type = board.platform.driver_code_type;
}

}  // namespace

std::string_view DriverImageName(EFI_MEMORY_TYPE code_type) { return NameOf(kDriverImages, code_type); }
std::string_view SmmName(SmmPresence smm) { return NameOf(kSmm, smm); }
std::string_view PcdTypeName(PcdType type) { return NameOf(kPcdTypes, type); }

constinit const BoardSection kPlatformSection = {"platform", Read, Configure};

}  // namespace sim
