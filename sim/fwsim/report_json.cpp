// The run as one JSON document. Handles are named "#N" in creation order, so that the document
// is the same from run to run and machine to machine.
#include <algorithm>
#include <cstring>

#include "platform/boot_script.h"
#include "platform/protocols/device_path.h"
#include "platform/protocols/driver_binding.h"
#include "platform/protocols/simple_text_in.h"
#include "platform/protocols/simple_text_out.h"
#include "sim/fwsim/report.h"
#include "sim/text/device_path_text.h"
#include "sim/text/device_path_values.h"
#include "sim/text/guid_text.h"
#include "sim/text/hex_text.h"
#include "sim/text/open_attributes_text.h"
#include "sim/text/report.h"
#include "sim/text/status_text.h"
#include "sim/text/utf8.h"

namespace fwsim {

namespace {

using Json = nlohmann::ordered_json;

constexpr std::u16string_view kConsoleVariables[] = {u"ConIn",    u"ConOut",    u"ErrOut",
                                                     u"ConInDev", u"ConOutDev", u"ErrOutDev"};
const EFI_GUID* const kTextProtocols[] = {&EFI_SIMPLE_TEXT_INPUT_PROTOCOL_GUID, &EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL_GUID};

// Enough of a lock box to tell a table from an address or a record.
constexpr size_t kLockBoxBytesShown = 16;

Json OrNull(const std::string& text) { return text.empty() ? Json(nullptr) : Json(text); }

class ReportWriter {
 public:
  ReportWriter(const BoardRun& run, const ReportOptions& options)
      : run_(run), firmware_(run.Firmware()), board_(run.Board()), options_(options) {}

  Json Write() const {
    const sim::BoardDescription& board = board_.Description();
    Json report;
    report["format"] = kReportFormat;
    report["board"] = {{"file", board.file}, {"name", board.name}, {"description", board.description}};
    report["firmware"] = {{"vendor", sim::Utf8(board.firmware.vendor)},
                          {"revision", sim::HexNumber(board.firmware.revision, 8)},
                          {"system_table_revision", sim::HexNumber(board.firmware.system_table_revision, 8)}};
    report["driver"] = {{"name", OrNull(run_.DriverName())}, {"entry_status", sim::StatusName(run_.EntryStatus())}};
    report["run"] = Steps();
    report["console_devices"] = ConsoleDevices();
    report["console_variables"] = ConsoleVariables();
    report["handles"] = Handles();
    report["boot_script"] = BootScript();
    report["pool"] = Pool();
    report["faults"] = firmware_.Faults();
    return report;
  }

 private:
  std::string PathOn(EFI_HANDLE handle) const {
    const auto* path =
        static_cast<const EFI_DEVICE_PATH_PROTOCOL*>(firmware_.InterfaceOn(handle, EFI_DEVICE_PATH_PROTOCOL_GUID));
    // Paths on handles come from the firmware and its drivers, so they are read unbounded.
    return path == nullptr ? "" : sim::DevicePathToText(path, SIZE_MAX);
  }

  // Who an agent handle is: the driver, one of the board's own drivers, or just its handle.
  std::string AgentName(EFI_HANDLE agent) const {
    if (run_.IsDriverAgent(agent) && !run_.DriverName().empty()) return run_.DriverName();
    std::string name = board_.DriverName(agent);
    return name.empty() ? firmware_.HandleName(agent) : name;
  }

  bool IsTag(EFI_HANDLE handle, const EFI_GUID& protocol) const {
    return firmware_.InterfaceOn(handle, protocol) == nullptr;
  }

  Json Steps() const {
    Json steps = Json::array();
    for (const RunStep& step : run_.Steps()) {
      Json entry = {{"action", step.action}};
      if (step.event != nullptr && !step.event->path_text.empty()) entry["path"] = step.event->path_text;
      if (step.event != nullptr && step.event->action == sim::ScriptAction::Connect)
        entry["recursive"] = step.event->recursive;
      Json results = Json::array();
      for (const sim::EventResult& result : step.results)
        results.push_back({{"handle", OrNull(result.handle)}, {"status", sim::StatusName(result.status)}});
      entry["results"] = results;
      if (options_.effects) entry["effects"] = Effects(step);
      steps.push_back(entry);
    }
    return steps;
  }

  Json Effects(const RunStep& step) const {
    Json effects = Json::array();
    const std::vector<sim::Effect>& entries = firmware_.Effects().Entries();
    for (size_t i = step.first_effect; i < step.end_effect; ++i) {
      bool pool = entries[i].kind == sim::EffectKind::PoolAllocated || entries[i].kind == sim::EffectKind::PoolFreed;
      if (pool && !options_.pool_traffic) continue;
      effects.push_back({{"kind", sim::EffectKindName(entries[i].kind)}, {"text", entries[i].text}});
    }
    return effects;
  }

  Json ConsoleDevice(EFI_HANDLE handle) const {
    Json protocols = Json::array();
    bool driver_holds = false;
    for (const EFI_GUID* protocol : kTextProtocols) {
      if (!firmware_.HasProtocol(handle, *protocol)) continue;
      Json held_by = nullptr;
      for (const EFI_OPEN_PROTOCOL_INFORMATION_ENTRY& open : firmware_.OpenInfo(handle, *protocol)) {
        if ((open.Attributes & (EFI_OPEN_PROTOCOL_BY_DRIVER | EFI_OPEN_PROTOCOL_EXCLUSIVE)) == 0) continue;
        held_by = AgentName(open.AgentHandle);
        driver_holds = driver_holds || run_.IsDriverAgent(open.AgentHandle);
        break;
      }
      protocols.push_back({{"protocol", sim::GuidName(*protocol)}, {"held_by", held_by}});
    }
    Json tags = Json::array();
    for (const EFI_GUID& protocol : firmware_.ProtocolsOn(handle))
      if (IsTag(handle, protocol)) tags.push_back(sim::GuidName(protocol));
    return {{"handle", firmware_.HandleName(handle)},
            {"name", OrNull(board_.DeviceName(handle))},
            {"path", OrNull(PathOn(handle))},
            {"present", true},
            {"text_protocols", protocols},
            {"driver_holds", driver_holds},
            {"tags", tags}};
  }

  Json ConsoleDevices() const {
    Json devices = Json::array();
    for (EFI_HANDLE handle : board_.ConsoleHandles()) devices.push_back(ConsoleDevice(handle));
    for (const sim::DeviceDescription* device : board_.AbsentTextDevices()) {
      devices.push_back({{"handle", nullptr},
                         {"name", OrNull(device->name)},
                         {"path", sim::DevicePathToText(device->path)},
                         {"present", false},
                         {"text_protocols", Json::array()},
                         {"driver_holds", false},
                         {"tags", Json::array()}});
    }
    return devices;
  }

  Json ConsoleVariables() const {
    Json variables = Json::array();
    for (std::u16string_view name : kConsoleVariables) {
      std::optional<sim::Variable> variable = firmware_.GetVariable(std::u16string(name), EFI_GLOBAL_VARIABLE);
      Json entry = {{"name", sim::Utf8(name)}, {"present", variable.has_value()}};
      if (variable) {
        entry["attributes"] = sim::HexNumber(variable->attributes);
        entry["size"] = variable->data.size();
        std::string problem = sim::DevicePathProblem(variable->data);
        if (problem.empty()) {
          entry["paths"] = sim::DevicePathInstanceTexts(variable->data);
        } else {
          entry["malformed"] = problem;
          entry["hex"] = sim::dp_text::HexData(variable->data);
        }
      }
      variables.push_back(entry);
    }
    return variables;
  }

  std::string Role(EFI_HANDLE handle) const {
    if (handle == firmware_.FirmwareImageHandle()) return "firmware image";
    if (handle == firmware_.DriverImageHandle()) return "driver image";
    if (run_.IsDriverAgent(handle)) return "driver binding";
    std::string name = board_.DriverName(handle);
    return name.empty() ? board_.DeviceName(handle) : name;
  }

  Json Protocol(EFI_HANDLE handle, const EFI_GUID& protocol) const {
    Json opens = Json::array();
    for (const EFI_OPEN_PROTOCOL_INFORMATION_ENTRY& open : firmware_.OpenInfo(handle, protocol)) {
      if ((open.Attributes & sim::kHoldingOpens) == 0) continue;
      opens.push_back({{"agent", firmware_.HandleName(open.AgentHandle)},
                       {"controller", firmware_.HandleName(open.ControllerHandle)},
                       {"attributes", sim::OpenAttributesText(open.Attributes)}});
    }
    Json entry = {{"protocol", sim::GuidName(protocol)}, {"tag", IsTag(handle, protocol)}, {"opens", opens}};
    if (protocol == EFI_DRIVER_BINDING_PROTOCOL_GUID) {
      const auto* binding = static_cast<const EFI_DRIVER_BINDING_PROTOCOL*>(firmware_.InterfaceOn(handle, protocol));
      entry["binding"] = {{"image", firmware_.HandleName(binding->ImageHandle)},
                          {"version", sim::HexNumber(binding->Version, 2)}};
    }
    return entry;
  }

  Json Handles() const {
    Json handles = Json::array();
    for (EFI_HANDLE handle : firmware_.Handles()) {
      Json protocols = Json::array();
      for (const EFI_GUID& protocol : firmware_.ProtocolsOn(handle)) protocols.push_back(Protocol(handle, protocol));
      handles.push_back({{"handle", firmware_.HandleName(handle)},
                         {"path", OrNull(PathOn(handle))},
                         {"role", OrNull(Role(handle))},
                         {"protocols", protocols}});
    }
    return handles;
  }

  // The records as the configuration database publishes them, the table the board's module
  // recorded, and the lock boxes as the service holds them. No address is shown: what a record
  // points at is said in words.
  Json BootScript() const {
    const sim::PlatformServices& platform = board_.Platform();
    if (!board_.Description().platform.boot_script) return nullptr;
    Json lock_boxes = nullptr;
    if (const sim::LockBoxService* service = platform.LockBoxes()) {
      lock_boxes = Json::array();
      for (const sim::LockBoxService::LockBox& box : service->LockBoxes()) {
        lock_boxes.push_back({{"guid", sim::GuidName(box.guid)},
                              {"size", box.contents.size()},
                              {"attributes", sim::HexNumber(box.attributes)},
                              {"first_bytes", FirstBytes(box.contents)}});
      }
    }
    return {{"records", {Record("DXE", BOOT_SCRIPT_RECORD_TOKEN), Record("SMM", SMM_BOOT_SCRIPT_RECORD_TOKEN)}},
            {"table", Table()},
            {"lock_boxes", lock_boxes}};
  }

  // In hex, except that an aligned 64-bit word holding the module's table address reads
  // "<table>": where memory lies differs from run to run and machine to machine.
  std::string FirstBytes(const std::vector<uint8_t>& contents) const {
    const sim::BootScriptWriter* module = board_.Platform().BootScriptModule();
    const size_t shown = std::min(contents.size(), kLockBoxBytesShown);
    std::string text;
    size_t run = 0;  // where the bytes not yet written begin
    auto flush = [&](size_t end) {
      if (end == run) return;
      text += (text.empty() ? "" : " ") + sim::dp_text::HexData({contents.data() + run, end - run});
    };
    for (size_t at = 0; at + sizeof(UINT64) <= shown; at += sizeof(UINT64)) {
      UINT64 word = 0;
      std::memcpy(&word, contents.data() + at, sizeof word);
      if (module == nullptr || module->Table() == 0 || word != module->Table()) continue;
      flush(at);
      text += std::string(text.empty() ? "" : " ") + "<table>";
      run = at + sizeof word;
    }
    flush(shown);
    return text;
  }

  Json Record(const char* side, UINTN token) const {
    const sim::PlatformServices& platform = board_.Platform();
    std::vector<uint8_t> value = platform.Pcd()->Value(BOOT_SCRIPT_TOKEN_SPACE_GUID, token).value();
    UINT64 address = 0;
    std::memcpy(&address, value.data(), sizeof address);
    Json entry = {{"side", side}, {"token", sim::HexNumber(token)}, {"published", address != 0}};
    if (address == 0) return entry;
    const auto& record = *reinterpret_cast<const BOOT_SCRIPT_RECORD*>(address);
    const sim::BootScriptWriter* module = platform.BootScriptModule();
    const bool module_made = module != nullptr && module->OwnRecord() == &record;
    const bool module_table = module != nullptr && record.TableAddress == module->Table();
    entry["created_by"] = module_made ? "board module" : "driver";
    entry["points_at"] =
        record.TableAddress == 0 ? Json(nullptr) : Json(module_table ? "board module's table" : "unknown memory");
    entry["script_length"] = sim::HexNumber(record.ScriptLength);
    entry["table_pages"] = record.TablePages;
    entry["smm_copy"] = record.SmmCopy;
    entry["runtime_phase"] = record.RuntimePhase;
    entry["boot_time_length"] = sim::HexNumber(record.BootTimeLength);
    entry["locked"] = record.Locked;
    entry["resume_copy"] = record.ResumeCopy;
    return entry;
  }

  // The module's table: the total length its header holds and whether the terminate entry
  // follows the script.
  Json Table() const {
    const sim::BootScriptWriter* module = board_.Platform().BootScriptModule();
    if (module == nullptr || module->Table() == 0) return nullptr;
    const auto* table = reinterpret_cast<const uint8_t*>(module->Table());
    const uint64_t size = uint64_t{module->TablePages()} * EFI_PAGE_SIZE;
    UINT32 length = 0;
    std::memcpy(&length, table + BOOT_SCRIPT_TABLE_LENGTH_OFFSET, sizeof length);
    const uint64_t end = uint64_t{module->ScriptLength()} + sizeof BOOT_SCRIPT_TERMINATE_ENTRY;
    const bool terminated = end <= size && std::memcmp(table + module->ScriptLength(), BOOT_SCRIPT_TERMINATE_ENTRY,
                                                       sizeof BOOT_SCRIPT_TERMINATE_ENTRY) == 0;
    return {{"pages", module->TablePages()},
            {"script_length", sim::HexNumber(module->ScriptLength())},
            {"length_in_header", sim::HexNumber(length)},
            {"terminated", terminated}};
  }

  Json Pool() const {
    const std::vector<sim::Effect>& entries = firmware_.Effects().Entries();
    auto count = [&](sim::EffectKind kind) {
      return std::count_if(entries.begin() + static_cast<std::ptrdiff_t>(run_.Steps().front().first_effect),
                           entries.end(), [kind](const sim::Effect& effect) { return effect.kind == kind; });
    };
    size_t live = firmware_.LivePoolAllocations();
    return {{"allocations", count(sim::EffectKind::PoolAllocated)},
            {"releases", count(sim::EffectKind::PoolFreed)},
            {"live_before_entry", run_.PoolBeforeEntry()},
            {"live_after_entry", run_.PoolAfterEntry()},
            {"live_at_end", live},
            {"leaked", live > run_.PoolAfterEntry() ? live - run_.PoolAfterEntry() : 0},
            {"live_pages", firmware_.LivePages()}};
  }

  const BoardRun& run_;
  const sim::Firmware& firmware_;
  const sim::Board& board_;
  ReportOptions options_;
};

}  // namespace

Json Report(const BoardRun& run, const ReportOptions& options) { return ReportWriter(run, options).Write(); }

bool RunFailed(const Json& report) {
  return !report.at("faults").empty() || report.at("pool").at("leaked").get<size_t>() > 0;
}

}  // namespace fwsim
