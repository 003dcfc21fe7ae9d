// [platform]: what the platform gives the driver beyond UEFI itself: the HOB list the PEI phase
// handed over, configuration tables, the PCD database, SMM, the interfaces of other firmware
// modules, the rates of the time-stamp counter and the 8254, and how the driver image is loaded:
// the ground the other sections' set-up adds to. The report shows these settings and what the
// driver published, found or created there: configuration tables, the shared interfaces, the PCD
// values it wrote and its pointer registrations.
#include "sim/board/platform_section.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "shared_values.h"
#include "sim/board/flash_section.h"
#include "sim/board/run_view.h"
#include "sim/board/sections.h"
#include "sim/boot/memory_manager.h"
#include "sim/text/device_path_values.h"
#include "sim/text/guid_text.h"
#include "sim/text/hex_text.h"

namespace sim {

namespace {

using Need = TableReader::Need;
using Config = PlatformServicesConfig;
using PcdType = PcdDatabase::Type;

constexpr Choice<EFI_MEMORY_TYPE> kDriverImages[] = {
    {"boot_services", EfiBootServicesCode},
    {"runtime", static_cast<EFI_MEMORY_TYPE>(shared_values::EfiRuntimeServicesCode)},
};
constexpr Choice<SmmPresence> kSmm[] = {
    {"none", SmmPresence::None},
    {"outside", SmmPresence::DriverOutsideSmm},
    {"inside", SmmPresence::DriverInsideSmm},
};
// Arrival has a further state, Later, which a board cannot write here:
// ScriptChecker::ReadInterface sets it when it accepts an install event.
constexpr Choice<Arrival> kPresences[] = {
    {"absent", Arrival::Absent},
    {"present", Arrival::BeforeDriver},
};
constexpr Choice<PcdType> kPcdTypes[] = {
    {"UINT8", PcdType::U8},   {"UINT16", PcdType::U16},   {"UINT32", PcdType::U32},
    {"UINT64", PcdType::U64}, {"BOOLEAN", PcdType::Bool}, {"VOID*", PcdType::Pointer},
};

// "UINT32", "BOOLEAN", "VOID*": a PCD token's type as the platform's declarations spell it.
std::string_view PcdTypeName(PcdType type) { return NameOf(kPcdTypes, type); }

// The interfaces of other modules a board gives as bytes: those whose contents the driver only
// keeps a pointer to, never calls through, in the sizes their fixed layouts have.
struct DataInterface {
  const EFI_GUID* guid;
  size_t size;
};
constexpr DataInterface kDataInterfaces[] = {
    {&shared_values::SharedListGuid, shared_values::SharedListHead::kSize},
    {&shared_values::SharedStateGuid, shared_values::SharedStateRecord::kSize},
};

// A GUID HOB's length is 16 bits, and counts its 24-byte header and the padding to 8 bytes.
constexpr size_t kMaxGuidHobData = 0xFFF8 - shared_values::EFI_HOB_GUID_TYPE::Data.offset;

// The entries given so far, by what must be distinct among them.
template <class Key, class Less = std::less<Key>>
class Distinct {
 public:
  // False, with an error at the entry's `key`, for an entry like one before it.
  bool First(TableReader& entry, std::string_view key, const Key& value, const std::string& what) {
    // try_emplace leaves an existing entry alone and returns it, so a third entry with the same
    // key is also reported against the line of the first.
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
  // Null means there is nothing to read: the key is missing, or SectionTable gave no table for its
  // value. Callers return at once on null, before they create their optional setting.
  const toml::node* value = parent.Value(key);
  return value == nullptr ? nullptr : SectionTable(parent.File(), *value, key);
}

// The tables of an array of tables under a table of the section, written [[platform.KEY]].
std::vector<const toml::table*> TablesUnder(TableReader& parent, std::string_view key, const std::string& written) {
  // A missing key gives an empty list without an error, as none of these arrays is required; a
  // value of another type is an error.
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
  // Created before any entry is read, so a [platform.hob_list] without entries gives an empty
  // list, which differs from having no list.
  services.hob_list.emplace();
  for (const toml::table* entry : TablesUnder(list, "guid_hob", "[[platform.hob_list.guid_hob]]")) {
    TableReader hob(platform.File(), *entry, "a [[platform.hob_list.guid_hob]]");
    std::optional<EFI_GUID> guid = hob.Guid("guid", Need::Required);
    std::optional<std::vector<uint8_t>> data = hob.Hex("hex", Need::Required, 0);
    // The most allowed is 0xFFF8 - 24 = 65504 bytes. One more would be padded to 65512, and with
    // the header make 65536, which a 16-bit length cannot hold.
    if (data && data->size() > kMaxGuidHobData) {
      hob.Error("hex", "a GUID HOB holds at most " + std::to_string(kMaxGuidHobData) +
                           " bytes of data, its length being 16 bits");
      continue;
    }
    // There is no Distinct check here: the same GUID may be given several times, and the entries
    // keep the file's order.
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
    // `fits` runs before First, so an entry it refuses is not remembered, and a later correct one
    // with the same GUID is not called a second.
    if (!guid || !bytes || !fits(entry, *guid, *bytes)) continue;
    if (given.First(entry, "guid", *guid, std::string(what) + " " + GuidName(*guid)))
      entries.push_back({*guid, std::move(*bytes)});
  }
}

void ReadConfigurationTables(TableReader& platform, Config& services) {
  ReadGuidEntries(platform, "configuration_table", "configuration table", services.configuration_tables,
                  [](TableReader& table, const EFI_GUID& guid, const std::vector<uint8_t>&) {
                    if (guid != shared_values::EFI_HOB_LIST_GUID) return true;
                    table.Error("guid", "the HOB list's table is built from [platform.hob_list]");
                    return false;
                  });
}

// A value given by `value`, in the token's type, as the database keeps it: little-endian.
std::optional<std::vector<uint8_t>> ReadPcdNumber(TableReader& token, PcdType type) {
  // A VOID* token has no fixed width to pack a number into. Leaving here also keeps the memcpy
  // below to types that fit in the 8 bytes of `number`.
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
    // The width test comes first because shifting a 64-bit value by 64 is undefined, and a UINT64
    // cannot be too large anyway. For UINT8, 0x100 >> 8 is 1, so the value is refused with 0xFF
    // named as the limit.
    if (size < sizeof number && *value >> (8 * size) != 0) {
      token.Error("value", "a " + std::string(PcdTypeName(type)) + " value is at most " +
                               HexNumber((uint64_t{1} << (8 * size)) - 1) + ", not " + HexNumber(*value));
      return std::nullopt;
    }
    number = *value;
  }
  std::vector<uint8_t> bytes(size);
  // Takes the low `size` bytes of the number, lowest first: UINT16 0x1234 is stored as 34 12, and
  // a true BOOLEAN starts with 01.
  std::memcpy(bytes.data(), &number, size);  // the host is little-endian, as the firmware is
  return bytes;
}

std::optional<std::vector<uint8_t>> ReadPcdValue(TableReader& token, PcdType type) {
  const bool has_value = token.Value("value") != nullptr;
  const bool has_hex = token.Value("hex") != nullptr;
  // Equal flags mean both keys or neither. The error is placed at "hex" when both are there and at
  // "value" when neither is.
  if (has_value == has_hex) {
    token.Error(has_value ? "hex" : "value",
                token.Context() + (has_value ? " has both" : " needs one of") + " \"value\" and \"hex\"");
    return std::nullopt;
  }
  if (has_value) return ReadPcdNumber(token, type);
  std::optional<std::vector<uint8_t>> bytes = token.Hex("hex");
  size_t size = PcdDatabase::SizeOf(type);
  // A VOID* value may have a length of its own, but the other types need exactly their width: a
  // UINT32 given as three bytes is refused, not padded.
  if (bytes && type != PcdType::Pointer && bytes->size() != size) {
    token.Error("hex", "a " + std::string(PcdTypeName(type)) + " value is " + std::to_string(size) + " bytes, not " +
                           std::to_string(bytes->size()));
    return std::nullopt;
  }
  return bytes;
}

// A token is identified by its space and number together, so the same number in two spaces is two
// tokens.
struct TokenPlace {
  EFI_GUID space;
  UINTN number;
  bool operator<(const TokenPlace& other) const {
    // std::map takes two keys as equal when neither is less than the other, so both fields must
    // take part in the order. Which is compared first makes no difference to that.
    if (number != other.number) return number < other.number;
    return GuidLess{}(space, other.space);
  }
};

// The boot script records are published at run time, by whichever module starts first; a board
// that put an address there would have the driver and the other modules follow it anywhere.
bool HoldsRunTimeAddress(const EFI_GUID& space, uint64_t number) {
  for (const shared_values::PcdToken* record :
       {&shared_values::DxeBootScriptRecordAddress, &shared_values::SmmBootScriptRecordAddress})
    if (space == *record->space && number == record->number) return true;
  return false;
}

PcdType TypeOf(shared_values::PcdWidth width) {
  switch (width) {
    case shared_values::PcdWidth::Bits8: return PcdType::U8;
    case shared_values::PcdWidth::Bits16: return PcdType::U16;
    case shared_values::PcdWidth::Bits32: return PcdType::U32;
    case shared_values::PcdWidth::Bits64: return PcdType::U64;
    case shared_values::PcdWidth::Bool: return PcdType::Bool;
    case shared_values::PcdWidth::Pointer: break;
  }
  return PcdType::Pointer;
}

// The type the platform's build defines the token with: that of its own entry in the table of
// shared values, else that of every token of its space; none for a token the platform leaves to
// the board.
std::optional<PcdType> DefinedType(const EFI_GUID& space, uint64_t number) {
  for (const shared_values::PcdToken* token : shared_values::kPcdTokens)
    if (*token->space == space && token->number == number) return TypeOf(token->width);
  for (const shared_values::PcdAnyToken* token : shared_values::kPcdAnyTokens)
    if (*token->space == space) return TypeOf(token->width);
  return std::nullopt;
}

void ReadPcd(TableReader& platform, PlatformDescription& description) {
  Config& services = description.services;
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
    if (const std::optional<PcdType> defined = DefinedType(*space, *number); defined && *defined != *type) {
      token.Error("type", "the platform defines token " + HexNumber(*number) + " of the space " + GuidName(*space) +
                              " as " + std::string(PcdTypeName(*defined)) + ", not " + std::string(PcdTypeName(*type)));
      continue;
    }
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
    description.pcd_value_places.push_back(token.Where(token.Value("value") != nullptr ? "value" : "hex"));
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
                    // The size must match exactly, neither shorter nor longer: SharedList is two
                    // pointers, so 16 bytes where a pointer has 8.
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
  for (const PlatformModule& module : PlatformServices::kModules) {
    if (!module.scripted) continue;
    Arrival& arrival = services.*module.arrival;
    arrival = platform.OneOf(module.name, kPresences, "a presence", Need::Optional, kLater).value_or(arrival);
  }
  services.tsc_hz = platform.Uint64("tsc_hz").value_or(services.tsc_hz);
  services.pit_input_clock_hz = platform.Uint64("pit_clock_hz").value_or(services.pit_input_clock_hz);
  ReadHobList(platform, services);
  ReadConfigurationTables(platform, services);
  ReadPcd(platform, description);
  ReadInterfaces(platform, services);
}

// The services [platform] gives are the ground the later sections' set-up adds to.
void Configure(const BoardDescription& board, BoardSetUp& setup) {
  setup.platform = board.platform.services;
  setup.driver.image_code_type = board.platform.driver_code_type;
  setup.driver.in_smram = board.platform.services.smm == SmmPresence::DriverInsideSmm;
}

// The flash device map's address, which the driver follows as it stands, leads into the flash
// image the board places, to a map that lies wholly in it; 0 says there is no map. (The boot
// script records' addresses are refused as they are read: they are published at run time.)
void Check(const BoardDescription& board, BoardFileReader& file) {
  const std::optional<std::vector<Config::PcdToken>>& tokens = board.platform.services.pcd;
  // What the image would have said follows from its own mistake.
  if (!tokens || file.IsUnreadable("[flash].image") || file.IsUnreadable("[flash].layout") ||
      file.IsUnreadable("[flash].map"))
    return;
  for (size_t i = 0; i < tokens->size(); ++i) {
    const Config::PcdToken& token = (*tokens)[i];
    if (token.space != kFlashMapTokenSpace || token.token != kFlashMapAddressToken || token.value.size() != 8) continue;
    uint64_t address = 0;
    std::memcpy(&address, token.value.data(), sizeof address);
    if (address == 0) continue;
    const std::string head =
        "token " + HexNumber(token.token) + " gives the driver the flash device map at " + HexNumber(address) + ", ";
    const toml::source_region& where = board.platform.pcd_value_places[i];
    if (!board.flash || !board.flash->image) {
      file.Error(where, head +
                            "where the board places no memory: it has no flash image ([flash] \"layout\" or "
                            "\"image\")");
      continue;
    }
    for (const std::string& problem : MapBeyondImage(*board.flash->image, address))
      file.Error(where, head + "and " + problem);
  }
}

const char* InstalledBy(bool before_entry) { return before_entry ? "board" : "driver"; }

// The board's settings, as the firmware was given them (the flash support's values among them).
Json SettingsPart(const RunView& run, const ReportOptions&) {
  const Config& services = run.Board().Platform().Config();
  Json hob_list = nullptr;
  if (services.hob_list) {
    hob_list = Json::array();
    for (const Config::GuidHob& hob : *services.hob_list) hob_list.push_back(GuidName(hob.name));
  }
  return {{"driver_image", NameOf(kDriverImages, run.Board().Description().platform.driver_code_type)},
          {"smm", NameOf(kSmm, services.smm)},
          {"tsc_hz", services.tsc_hz},
          {"pit_clock_hz", services.pit_input_clock_hz},
          {"hob_list", hob_list},
          {"pcd_tokens", services.pcd ? Json(services.pcd->size()) : Json(nullptr)}};
}

// "SMM outside (lock box service answering)": the service, when [lock_box]'s part gives one.
void ShowSettings(const Json& platform, const Json&, ReportText& out) {
  std::string smm = Text(platform["smm"]);
  const Json lock_box = platform.value("lock_box", Json(nullptr));
  if (!lock_box.is_null()) smm += " (lock box service " + Text(lock_box) + ")";
  out.heading += "Platform: " + Text(platform["driver_image"]) + " image, SMM " + smm + ", TSC " +
                 std::to_string(platform["tsc_hz"].get<uint64_t>()) + " Hz, 8254 clock " +
                 std::to_string(platform["pit_clock_hz"].get<uint64_t>()) + " Hz\n";
  const Json& hobs = platform["hob_list"];
  std::string hob_list = "no HOB list";
  if (!hobs.is_null()) {
    hob_list = "a HOB list with " + (hobs.empty() ? std::string("no GUID HOBs") : "GUID HOBs:");
    for (const Json& hob : hobs) hob_list += " " + Text(hob);
  }
  const Json& tokens = platform["pcd_tokens"];
  out.heading +=
      "  " + hob_list + "; " +
      (tokens.is_null() ? "no PCD protocol" : "a PCD database of " + std::to_string(tokens.get<size_t>()) + " tokens") +
      "\n";
}

// The bytes a table holds, when the simulator knows them: the board's own, or the driver's pool.
std::optional<size_t> TableSize(const RunView& run, const EFI_CONFIGURATION_TABLE& table) {
  if (run.TableBeforeEntry(table)) {
    for (const Config::ConfigurationTable& given : run.Board().Description().platform.services.configuration_tables)
      if (given.guid == table.VendorGuid) return given.contents.size();
    return std::nullopt;
  }
  const PoolBlock* block = run.Firmware().Memory().PoolBlockOf(table.VendorTable);
  return block == nullptr ? std::nullopt : std::optional<size_t>(block->size);
}

// Every configuration table at the end, in the system table's order.
Json TablesPart(const RunView& run, const ReportOptions&) {
  Json tables = Json::array();
  for (const EFI_CONFIGURATION_TABLE& table : run.Firmware().ConfigurationTables()) {
    Json entry = {{"guid", GuidName(table.VendorGuid)}, {"installed_by", InstalledBy(run.TableBeforeEntry(table))}};
    std::optional<size_t> size = TableSize(run, table);
    namespace tsc = shared_values::TscFrequencyTable;
    if (table.VendorGuid == shared_values::TscFrequencyGuid && size && *size >= tsc::kSize) {
      UINT64 hz = 0;
      static_assert(sizeof hz == tsc::FrequencyHz.size);
      std::memcpy(&hz, static_cast<const uint8_t*>(table.VendorTable) + tsc::FrequencyHz.offset, sizeof hz);
      entry["frequency_hz"] = hz;
    }
    tables.push_back(entry);
  }
  return tables;
}

void ShowTables(const Json& tables, const Json&, ReportText& text) {
  TextSection(text.body, "Configuration tables");
  if (tables.empty()) text.body += "  none\n";
  for (const Json& table : tables) {
    std::string line = "  " + Column(Text(table["guid"]), 15) +
                       (table["installed_by"] == "board" ? "from the board" : "published by the driver");
    if (table.contains("frequency_hz")) line += ": " + std::to_string(table["frequency_hz"].get<uint64_t>()) + " Hz";
    text.body += line + "\n";
  }
}

// A list head is empty when both its links point back at it.
bool EmptyList(const void* head) {
  namespace list = shared_values::SharedListHead;
  const auto* bytes = static_cast<const uint8_t*>(head);
  for (shared_values::Field link : {list::ForwardLink, list::BackLink}) {
    const void* points_at = nullptr;
    static_assert(sizeof points_at == list::ForwardLink.size && sizeof points_at == list::BackLink.size);
    std::memcpy(&points_at, bytes + link.offset, sizeof points_at);
    if (points_at != head) return false;
  }
  return true;
}

Json SharedInterface(const EFI_GUID& protocol, const void* contents, const char* database, const std::string& handle,
                     bool installed_by_board) {
  Json entry = {{"interface", GuidName(protocol)},
                {"database", database},
                {"handle", handle},
                {"installed_by", InstalledBy(installed_by_board)}};
  if (protocol == shared_values::SharedListGuid) {
    entry["empty"] = EmptyList(contents);
  } else {
    const auto* record = static_cast<const uint8_t*>(contents);
    entry["bytes"] = dp_text::HexData({record, shared_values::SharedStateRecord::kSize});
  }
  return entry;
}

// The shared list head and the shared state record, wherever they are.
Json InterfacesPart(const RunView& run, const ReportOptions&) {
  const Firmware& firmware = run.Firmware();
  const Smm* smm = run.Board().Platform().SmmModel();
  Json interfaces = Json::array();
  for (const EFI_GUID* protocol : {&shared_values::SharedListGuid, &shared_values::SharedStateGuid}) {
    size_t found = interfaces.size();
    for (EFI_HANDLE handle : firmware.Handles()) {
      if (!firmware.HasProtocol(handle, *protocol)) continue;
      interfaces.push_back(SharedInterface(*protocol, firmware.InterfaceOn(handle, *protocol), "boot_services",
                                           firmware.HandleName(handle), run.HandleBeforeEntry(handle)));
    }
    // The board installs nothing in SMRAM, so what is there the driver made.
    for (EFI_HANDLE handle : smm == nullptr ? std::vector<EFI_HANDLE>{} : smm->HandlesWith(*protocol))
      interfaces.push_back(
          SharedInterface(*protocol, smm->InterfaceOn(handle, *protocol), "smm", smm->HandleName(handle), false));
    if (interfaces.size() == found)
      interfaces.push_back(
          {{"interface", GuidName(*protocol)}, {"database", nullptr}, {"handle", nullptr}, {"installed_by", nullptr}});
  }
  return interfaces;
}

void ShowInterfaces(const Json& interfaces, const Json&, ReportText& text) {
  std::string& out = text.body;
  TextSection(out, "Shared interfaces");
  for (const Json& interface : interfaces) {
    out += "  " + Padded(Text(interface["interface"]), 15);
    if (interface["handle"].is_null()) {
      out += "not installed\n";
      continue;
    }
    out += (interface["database"] == "smm" ? "SMM " : "") + Text(interface["handle"]) +
           (interface["installed_by"] == "board" ? ", found (another module's)" : ", created by the driver");
    if (interface.contains("empty")) out += interface["empty"].get<bool>() ? ": an empty list" : ": a list";
    if (interface.contains("bytes")) out += ": " + Text(interface["bytes"]);
    out += "\n";
  }
}

Json PcdValue(const PcdDatabase::Write& write) {
  // An address differs from run to run; the boot script part says what lies there.
  if (HoldsRunTimeAddress(write.space, write.token) &&
      std::any_of(write.value.begin(), write.value.end(), [](uint8_t byte) { return byte != 0; }))
    return "<record address>";
  if (write.type == PcdType::Pointer) return dp_text::HexData(write.value);
  uint64_t number = 0;
  std::memcpy(&number, write.value.data(), write.value.size());
  if (write.type == PcdType::Bool) return number != 0;
  return HexNumber(number, static_cast<int>(2 * write.value.size()));
}

// Null without a PCD protocol; else the values written, in order.
Json PcdPart(const RunView& run, const ReportOptions&) {
  const PcdDatabase* pcd = run.Board().Platform().Pcd();
  if (pcd == nullptr) return nullptr;
  Json writes = Json::array();
  for (const PcdDatabase::Write& write : pcd->Writes()) {
    writes.push_back({{"space", GuidName(write.space)},
                      {"token", HexNumber(write.token)},
                      {"type", PcdTypeName(write.type)},
                      {"value", PcdValue(write)}});
  }
  return {{"writes", writes}};
}

void ShowPcd(const Json& pcd, const Json&, ReportText& text) {
  std::string& out = text.body;
  TextSection(out, "PCD values written");
  if (pcd.is_null()) {
    out += "  no PCD protocol\n";
    return;
  }
  if (pcd["writes"].empty()) out += "  none\n";
  for (const Json& write : pcd["writes"]) {
    const Json& value = write["value"];
    out += "  " + Text(write["space"]) + " " + Text(write["token"]) + " " + Text(write["type"]) + " = " +
           (value.is_boolean() ? (value.get<bool>() ? "TRUE" : "FALSE") : Text(value)) + "\n";
  }
}

// What a pointer variable holds, named by what the firmware knows at that address.
std::string Holding(const Firmware& firmware, const void* value) {
  if (value == nullptr) return "NULL";
  for (EFI_HANDLE handle : firmware.Handles())
    for (const EFI_GUID& protocol : firmware.ProtocolsOn(handle))
      if (firmware.InterfaceOn(handle, protocol) == value)
        return "the " + GuidName(protocol) + " interface on " + firmware.HandleName(handle);
  for (const EFI_CONFIGURATION_TABLE& table : firmware.ConfigurationTables())
    if (table.VendorTable == value) return "the " + GuidName(table.VendorGuid) + " configuration table";
  return "an address the simulator cannot name";
}

// Null without a pointer registry; else its handle and the calls it took.
Json RegistryPart(const RunView& run, const ReportOptions&) {
  const PointerRegistry* registry = run.Board().Platform().Registry();
  if (registry == nullptr) return nullptr;
  const Firmware& firmware = run.Firmware();
  Json calls = Json::array();
  for (const PointerRegistry::Call& call : registry->CallLog()) {
    // Only a variable of the driver's own is sure to be there still to be read.
    bool own = run.InDriverState(call.pointer);
    calls.push_back({{"call", call.registers ? "register" : "unregister"},
                     {"variable", own ? "driver state" : "outside the driver's state"},
                     {"holds", own ? Json(Holding(firmware, *call.pointer)) : Json(nullptr)}});
  }
  EFI_HANDLE handle = registry->Handle();
  return {{"handle", handle == nullptr ? Json(nullptr) : Json(firmware.HandleName(handle))}, {"calls", calls}};
}

void ShowRegistry(const Json& registry, const Json&, ReportText& text) {
  std::string& out = text.body;
  TextSection(out, "Pointer registry");
  if (registry.is_null()) {
    out += "  none on this board\n";
    return;
  }
  std::string handle = registry["handle"].is_null() ? "not installed" : Text(registry["handle"]);
  out += "  " + handle + (registry["calls"].empty() ? ": no calls" : ":") + "\n";
  for (const Json& call : registry["calls"]) {
    out += "    " + Text(call["call"]) + " a pointer in " + Text(call["variable"]);
    if (!call["holds"].is_null()) out += ", holding " + Text(call["holds"]);
    out += "\n";
  }
}

constexpr ReportPart kReport[] = {
    {"platform", "driver", SettingsPart, ShowSettings},
    {"configuration_tables", "strings", TablesPart, ShowTables},
    {"shared_interfaces", "configuration_tables", InterfacesPart, ShowInterfaces},
    {"pcd", "shared_interfaces", PcdPart, ShowPcd},
    {"pointer_registry", "pcd", RegistryPart, ShowRegistry},
};

}  // namespace

constinit const BoardSection kPlatformSection = {"platform", Read, Configure, nullptr, kReport, nullptr, Check};

}  // namespace sim
