/*
 * Turns the platform side of a run into JSON parts of the report. Each public function takes the
 * BoardRun and reads from it the board's description, the platform's models or the firmware's
 * tables, and keeps nothing between calls, so they may be called in any order. Null stands for
 * something the board doesn't have, such as a PCD model or a pointer registry, while an empty list
 * means that it was there but nothing was recorded in it. Several parts read memory through
 * addresses the run left behind, so the run must still be alive when they are built.
 */
#include "sim/fwsim/platform_report.h"

#include <cstring>

#include "platform/protocols/shared_interfaces.h"
#include "platform/tables/tsc_frequency.h"
#include "sim/boot/memory_manager.h"
#include "sim/fwsim/boot_script_report.h"
#include "sim/text/device_path_values.h"
#include "sim/text/guid_text.h"
#include "sim/text/hex_text.h"

namespace fwsim {

namespace {

using Json = nlohmann::ordered_json;

// Origin is judged by time alone: whatever stood before the driver's entry counts as the board's.
const char* InstalledBy(bool before_entry) { return before_entry ? "board" : "driver"; }

// The bytes a table holds, when the simulator knows them: the board's own, or the driver's pool.
std::optional<size_t> TableSize(const BoardRun& run, const EFI_CONFIGURATION_TABLE& table) {
  if (run.TableBeforeEntry(table)) {
    // The description is searched by GUID and the first match gives the size.
    for (const auto& given : run.Board().Description().platform.services.configuration_tables)
      if (given.guid == table.VendorGuid) return given.contents.size();
    // A table that was there before entry but isn't in the description has an unknown size, which
    // is not the same as size 0: callers must not read its contents.
    return std::nullopt;
  }
  // Later tables are measured by the pool block at their address; without such a block the size
  // stays unknown.
  const sim::PoolBlock* block = run.Firmware().Memory().PoolBlockOf(table.VendorTable);
  return block == nullptr ? std::nullopt : std::optional<size_t>(block->size);
}

// What a pointer variable holds, named by what the firmware knows at that address.
std::string Holding(const sim::Firmware& firmware, const void* value) {
  if (value == nullptr) return "NULL";
  // Interfaces are tried before configuration tables and the first match wins, so an address that
  // is both is named as an interface.
  for (EFI_HANDLE handle : firmware.Handles())
    for (const EFI_GUID& protocol : firmware.ProtocolsOn(handle))
      if (firmware.InterfaceOn(handle, protocol) == value)
        return "the " + sim::GuidName(protocol) + " interface on " + firmware.HandleName(handle);
  for (const EFI_CONFIGURATION_TABLE& table : firmware.ConfigurationTables())
    if (table.VendorTable == value) return "the " + sim::GuidName(table.VendorGuid) + " configuration table";
  return "an address the simulator cannot name";
}

// A list head is empty when both its links point back at it.
bool EmptyList(const void* head) {
  // Copies the first two pointers at head, which must be readable. A head at 0x1000 holding 0x1000
  // twice is empty; with one entry at 0x2000 both links hold 0x2000 and the result is false.
  void* links[2];
  std::memcpy(links, head, sizeof links);
  return links[0] == head && links[1] == head;
}

// The protocol decides how contents is read: as a list head for the list GUID, as a
// SHARED_STATE_RECORD for any other. A caller that passes a third protocol would have that many
// bytes read from whatever lies there.
Json SharedInterface(const EFI_GUID& protocol, const void* contents, const char* database, const std::string& handle,
                     bool installed_by_board) {
  Json entry = {{"interface", sim::GuidName(protocol)},
                {"database", database},
                {"handle", handle},
                {"installed_by", InstalledBy(installed_by_board)}};
  if (protocol == SHARED_LIST_PROTOCOL_GUID) {
    entry["empty"] = EmptyList(contents);
  } else {
    const auto* record = static_cast<const uint8_t*>(contents);
    entry["bytes"] = sim::dp_text::HexData({record, sizeof(SHARED_STATE_RECORD)});
  }
  return entry;
}

Json PcdValue(const sim::PcdDatabase::Write& write) {
  // An address differs from run to run; the boot script part says what lies there.
  if (WritesRecordAddress(write)) return "<record address>";
  // Pointer values are shown as raw bytes, since they need not fit in the 64-bit number used
  // below.
  if (write.type == sim::PcdDatabase::Type::Pointer) return sim::dp_text::HexData(write.value);
  // Starts at zero because the copy fills only as many bytes as were written, at most 8. On a
  // little-endian host the two bytes 34 12 give 0x1234, and the width passed on is 2 * 2 = 4
  // digits.
  uint64_t number = 0;
  std::memcpy(&number, write.value.data(), write.value.size());
  if (write.type == sim::PcdDatabase::Type::Bool) return number != 0;
  return sim::HexNumber(number, static_cast<int>(2 * write.value.size()));
}

}  // namespace

Json PlatformSettings(const BoardRun& run) {
  const sim::PlatformDescription& platform = run.Board().Description().platform;
  // What the firmware was given, the flash support's values among them.
  const sim::PlatformServicesConfig& services = run.Board().Platform().Config();
  // Stays null when the board gives no HOB list; a list that is given but empty becomes an empty
  // array.
  Json hob_list = nullptr;
  if (services.hob_list) {
    hob_list = Json::array();
    for (const sim::PlatformServicesConfig::GuidHob& hob : *services.hob_list)
      hob_list.push_back(sim::GuidName(hob.name));
  }
  // The lock box is null without SMM, whatever the configuration says about it, and pcd_tokens is
  // null without a PCD database but 0 for an empty one.
  return {{"driver_image", sim::DriverImageName(platform.driver_code_type)},
          {"smm", sim::SmmName(services.smm)},
          {"lock_box",
           services.smm == sim::SmmPresence::None ? Json(nullptr) : Json(sim::LockBoxServiceName(services.lock_box))},
          {"tsc_hz", services.tsc_hz},
          {"pit_clock_hz", services.pit_input_clock_hz},
          {"hob_list", hob_list},
          {"pcd_tokens", services.pcd ? Json(services.pcd->size()) : Json(nullptr)}};
}

Json ConfigurationTables(const BoardRun& run) {
  Json tables = Json::array();
  for (const EFI_CONFIGURATION_TABLE& table : run.Firmware().ConfigurationTables()) {
    Json entry = {{"guid", sim::GuidName(table.VendorGuid)},
                  {"installed_by", InstalledBy(run.TableBeforeEntry(table))}};
    std::optional<size_t> size = TableSize(run, table);
    // The size is checked before the table is read: one of unknown size, or of fewer than 8 bytes,
    // is still listed, only without frequency_hz.
    if (table.VendorGuid == TSC_FREQUENCY_GUID && size && *size >= sizeof(UINT64)) {
      UINT64 hz = 0;
      std::memcpy(&hz, table.VendorTable, sizeof hz);
      entry["frequency_hz"] = hz;
    }
    tables.push_back(entry);
  }
  return tables;
}

Json SharedInterfaces(const BoardRun& run) {
  const sim::Firmware& firmware = run.Firmware();
  // May be null; the SMM loop below then walks an empty vector.
  const sim::Smm* smm = run.Board().Platform().SmmModel();
  Json interfaces = Json::array();
  for (const EFI_GUID* protocol : {&SHARED_LIST_PROTOCOL_GUID, &SHARED_STATE_PROTOCOL_GUID}) {
    // Remembers the row count so that the check after both loops can tell whether this protocol
    // added a row. If it didn't, a row of nulls stands in for it, so each of the two interfaces
    // shows up at least once.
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
      interfaces.push_back({{"interface", sim::GuidName(*protocol)},
                            {"database", nullptr},
                            {"handle", nullptr},
                            {"installed_by", nullptr}});
  }
  return interfaces;
}

Json PcdWrites(const BoardRun& run) {
  const sim::PcdDatabase* pcd = run.Board().Platform().Pcd();
  if (pcd == nullptr) return nullptr;
  Json writes = Json::array();
  for (const sim::PcdDatabase::Write& write : pcd->Writes()) {
    writes.push_back({{"space", sim::GuidName(write.space)},
                      {"token", sim::HexNumber(write.token)},
                      {"type", sim::PcdTypeName(write.type)},
                      {"value", PcdValue(write)}});
  }
  return {{"writes", writes}};
}

Json PointerRegistrations(const BoardRun& run) {
  const sim::PointerRegistry* registry = run.Board().Platform().Registry();
  if (registry == nullptr) return nullptr;
  const sim::Firmware& firmware = run.Firmware();
  Json calls = Json::array();
  for (const sim::PointerRegistry::Call& call : registry->CallLog()) {
    // Only a variable of the driver's own is sure to be there still to be read.
    bool own = run.InDriverState(call.pointer);
    calls.push_back({{"call", call.registers ? "register" : "unregister"},
                     {"variable", own ? "driver state" : "outside the driver's state"},
                     {"holds", own ? Json(Holding(firmware, *call.pointer)) : Json(nullptr)}});
  }
  EFI_HANDLE handle = registry->Handle();
  return {{"handle", handle == nullptr ? Json(nullptr) : Json(firmware.HandleName(handle))}, {"calls", calls}};
}

}  // namespace fwsim
