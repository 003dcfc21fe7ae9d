// The run as one JSON document. Handles are named "#N" in creation order, so that the document
// is the same from run to run and machine to machine.
#include <algorithm>

#include "platform/protocols/device_path.h"
#include "platform/protocols/driver_binding.h"
#include "platform/protocols/simple_text_in.h"
#include "platform/protocols/simple_text_out.h"
#include "sim/fwsim/boot_script_report.h"
#include "sim/fwsim/diagnostics_report.h"
#include "sim/fwsim/platform_report.h"
#include "sim/fwsim/report.h"
#include "sim/fwsim/strings_report.h"
#include "sim/pi/flash_candidates.h"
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
    report["platform"] = PlatformSettings(run_);
    report["run"] = Steps();
    report["console_devices"] = ConsoleDevices();
    report["console_variables"] = ConsoleVariables();
    report["strings"] = StringsReport(run_);
    report["configuration_tables"] = ConfigurationTables(run_);
    report["shared_interfaces"] = SharedInterfaces(run_);
    report["pcd"] = PcdWrites(run_);
    report["pointer_registry"] = PointerRegistrations(run_);
    report["boot_script"] = BootScript(run_);
    report["diagnostics"] = DiagnosticsReport(run_);
    report["handles"] = Handles();
    report["pool"] = Pool();
    if (board.flash) report["flash"] = Flash();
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
      if (step.event != nullptr && step.event->action == sim::ScriptAction::Install)
        entry["interface"] = sim::ModuleInterfaceName(step.event->module);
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
    if (name.empty()) name = board_.Platform().ModuleName(handle);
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

  // A 32-bit value the driver left in the platform configuration, as hex; null when absent.
  Json Pcd32(const EFI_GUID& space, UINTN token) const {
    std::optional<std::vector<uint8_t>> value = board_.Platform().Pcd()->Value(space, token);
    if (!value || value->size() != 4) return nullptr;
    return sim::HexNumber((*value)[0] | (*value)[1] << 8 | (*value)[2] << 16 | uint64_t{(*value)[3]} << 24, 8);
  }

  // What the flash support left: the token recorded, the device record in use and the region
  // table (the driver publishes them to other modules only by address), the BIOS region's
  // mapped address and the memory attributes it set.
  Json SpiFlash() const {
    const sim::DriverFindings& found = run_.Findings();
    Json device = nullptr;
    if (found.has_flash_device) {
      const sim::DriverFindings::FlashDevice& current = found.flash_device;
      device = {{"interface", current.interface_type},
                {"device_id", sim::HexNumber(current.device_id, 1)},
                {"size_code", current.size_code},
                {"block_size_units", current.block_size_units},
                {"block_count", current.block_count}};
    }
    Json regions = Json::array();
    for (size_t i = 0; i < found.spi_region_count; ++i) {
      const sim::DriverFindings::SpiRegion& region = found.spi_regions[i];
      regions.push_back({{"region", region.region},
                         {"base", sim::HexNumber(region.base, 8)},
                         {"size", sim::HexNumber(region.size, 8)},
                         {"read_write", region.read_write}});
    }
    Json attributes = Json::array();
    for (const sim::Effect& effect : firmware_.Effects().OfKind(sim::EffectKind::MemoryAttributesChanged))
      attributes.push_back(effect.text);
    return {{"selected_token", Pcd32(sim::kFlashDeviceInfoSpace, sim::kSelectedFlashToken)},
            {"device", device},
            {"bios_mapped_base", Pcd32(sim::kBiosMappedBaseSpace, sim::kBiosMappedBaseToken)},
            {"regions", regions},
            {"memory_attributes", attributes}};
  }

  // Both halves of the flash support: the SPI side's, then the flash device map's.
  Json Flash() const {
    Json flash = SpiFlash();
    flash.update(FlashMapReport(run_));
    return flash;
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
