#include "sim/board/board.h"

#include <algorithm>
#include <stdexcept>

#include "platform/boot_script.h"
#include "platform/debug_code.h"
#include "platform/memory.h"
#include "platform/protocols/simple_text_in.h"
#include "platform/protocols/simple_text_out.h"
#include "sim/core/set_up_error.h"
#include "sim/pi/firmware_info_flash.h"
#include "sim/text/device_path_text.h"
#include "sim/text/status_text.h"

namespace sim {

namespace {

constexpr char kGraphicsConsoleDriver[] = "graphics console driver";
constexpr char kConsoleName[] = "console";
constexpr char kDisplaySwitchName[] = "display switch";
// Volatile, as the debug code display keeps it.
constexpr UINT32 kDebugCodeAttributes = EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;

constexpr uint64_t kRamBytes = 0x80000000;
constexpr uint64_t kFlashWindowStart = 0xFF000000;

// The driver's flash configuration values, as the platform build that includes the driver
// declares them in its PCD database: the candidates (the generic SFDP candidate always among
// them), the selected token and the BIOS mapped base. A value the platform declares itself
// stays as the platform has it.
void AddFlashValues(std::vector<PlatformServicesConfig::PcdToken>& tokens, const FlashDescription& flash) {
  std::vector<PlatformServicesConfig::PcdToken> values = FlashSupportTokens(flash.candidates, flash.selected_token);
  for (PlatformServicesConfig::PcdToken& value : values) {
    if (std::none_of(tokens.begin(), tokens.end(), [&](const PlatformServicesConfig::PcdToken& t) {
          return t.space == value.space && t.token == value.token;
        }))
      tokens.push_back(std::move(value));
  }
}

// What a [flash] section adds to the platform beyond the values: a DXE memory space map with RAM
// below 2 GiB and the top 16 MiB as uncached I/O that may become runtime memory, the flash
// hardware, the flash image with its map, the SKU module, the hash protocol and the SMBus
// controller. A platform with a PCD database but no [flash] section gets the values alone.
PlatformServicesConfig WithFlash(PlatformServicesConfig config, const std::optional<FlashDescription>& flash) {
  if (!flash) {
    if (config.pcd) AddFlashValues(*config.pcd, FlashDescription{});
    return config;
  }
  AddFlashValues(config.pcd ? *config.pcd : config.pcd.emplace(), *flash);
  MemorySpaceMap& map = config.memory_space.emplace();
  auto require = [](EFI_STATUS status) {
    if (EFI_ERROR(status)) throw std::logic_error("the flash board's memory space map");
  };
  require(map.Add(EfiGcdMemoryTypeSystemMemory, 0, kRamBytes, EFI_MEMORY_WB));
  require(map.Add(EfiGcdMemoryTypeMemoryMappedIo, kFlashWindowStart, (1ULL << 32) - kFlashWindowStart,
                  EFI_MEMORY_UC | EFI_MEMORY_RUNTIME));
  require(map.SetAttributes(kFlashWindowStart, (1ULL << 32) - kFlashWindowStart, EFI_MEMORY_UC));
  config.spi_controller = flash->controller;
  if (flash->controller && flash->spi_access) config.spi_access = Arrival::BeforeDriver;
  config.parallel_flash = flash->parallel_parts;
  config.flash = flash->image;
  if (flash->active_sku) {
    config.sku_query = Arrival::BeforeDriver;
    config.active_sku = *flash->active_sku;
  }
  if (flash->hash_protocol) config.hash = Arrival::BeforeDriver;
  config.smbus_io_base = flash->smbus_io_base;
  return config;
}

// A firmware information region comes in a flash image of its own, with the flash device map that
// names it, the PCD database that publishes the map and the hash protocol that verifies it.
PlatformServicesConfig WithFirmwareInformation(PlatformServicesConfig config,
                                               const std::optional<std::vector<uint8_t>>& region) {
  if (!region) return config;
  config.flash = FirmwareInfoFlash(*region);
  if (!config.pcd) {
    // The database a platform build that carries the driver has: the flash support's values and
    // the boot script records' tokens, none set yet.
    std::vector<PlatformServicesConfig::PcdToken>& tokens = config.pcd.emplace();
    AddFlashValues(tokens, FlashDescription{});
    for (UINTN token : {BOOT_SCRIPT_RECORD_TOKEN, SMM_BOOT_SCRIPT_RECORD_TOKEN})
      tokens.push_back({BOOT_SCRIPT_TOKEN_SPACE_GUID, token, PcdDatabase::Type::U64, std::vector<uint8_t>(8, 0)});
  }
  config.hash = Arrival::BeforeDriver;
  return config;
}

// A platform with the on-screen debug code says so with a HOB of its own.
PlatformServicesConfig WithDiagnostics(PlatformServicesConfig config, const DiagnosticsDescription& diagnostics) {
  if (diagnostics.debug_code_hob) {
    std::vector<PlatformServicesConfig::GuidHob>& hobs = config.hob_list ? *config.hob_list : config.hob_list.emplace();
    hobs.push_back({DEBUG_CODE_HOB_GUID, {}});
  }
  return config;
}

ConsoleOffers OffersOf(const TextDevice& text) {
  if (text.input && text.output) return ConsoleOffers::TextInAndOut;
  return text.input ? ConsoleOffers::TextIn : ConsoleOffers::TextOut;
}

}  // namespace

Board::Board(Firmware& firmware, BoardDescription description)
    : firmware_(firmware), description_(std::move(description)), models_(description_.devices.size()) {
  firmware_.SetFirmwareRevision(description_.firmware.revision);
  firmware_.SetFirmwareVendor(description_.firmware.vendor);
  // The PI phase and the modules dispatched before the driver set these up first.
  platform_ = std::make_unique<PlatformServices>(
      firmware_, WithDiagnostics(WithFirmwareInformation(WithFlash(description_.platform.services, description_.flash),
                                                         description_.firmware_information),
                                 description_.diagnostics));
  for (const ConsoleVariableDescription& variable : description_.console_variables)
    firmware_.SetVariable(variable.name, EFI_GLOBAL_VARIABLE, variable.attributes, variable.data);
  AttachDiagnostics();
  for (size_t device = 0; device < description_.devices.size(); ++device)
    if (description_.devices[device].attached) Attach(device);
}

Board::~Board() = default;

LoadOptions Board::DriverLoadOptions() const {
  LoadOptions options;
  options.system_table_revision = description_.firmware.system_table_revision;
  options.image_code_type = description_.platform.driver_code_type;
  options.in_smram = description_.platform.services.smm == SmmPresence::DriverInsideSmm;
  return options;
}

// The console comes first, as the console multiplexer starts before the bus drivers: its text and
// graphics outputs are the ones the firmware finds first.
void Board::AttachDiagnostics() {
  const DiagnosticsDescription& diagnostics = description_.diagnostics;
  if (diagnostics.console) console_ = std::make_unique<SystemConsole>(firmware_, *diagnostics.console);
  firmware_.Trace().SetPresent(diagnostics.trace_hub);
  if (diagnostics.debug_code)
    firmware_.SetVariable(DEBUG_CODE_VARIABLE_NAME, DEBUG_CODE_VARIABLE_GUID, kDebugCodeAttributes,
                          {*diagnostics.debug_code});
  if (diagnostics.display_switch) {
    display_switch_ = std::make_unique<DisplaySwitch>();
    RequireSetUp(display_switch_->Install(firmware_), "the display switch cannot be installed");
  }
}

void Board::Attach(size_t device) {
  const DeviceDescription& description = description_.devices[device];
  names_[description.path] = description.name;
  if (const auto* text = std::get_if<TextDevice>(&description.model)) {
    AttachText(device, *text);
  } else if (const auto* graphics = std::get_if<PciGraphics>(&description.model)) {
    AttachGraphics(device, *graphics);
  } else {
    models_[device].controller = std::make_unique<Controller>(firmware_, description.path_text);
    present_[description.path] = models_[device].controller->Handle();
  }
}

void Board::AttachText(size_t device, const TextDevice& text) {
  const DeviceDescription& description = description_.devices[device];
  auto& console = models_[device].console =
      std::make_unique<ConsoleDevice>(firmware_, description.path_text, OffersOf(text));
  present_[description.path] = console->Handle();
  if (text.held_by.empty()) return;
  ModelDriver& holder = DriverNamed(text.held_by);
  for (auto [held, protocol] : {std::pair{text.held_input, &EFI_SIMPLE_TEXT_INPUT_PROTOCOL_GUID},
                                std::pair{text.held_output, &EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL_GUID}}) {
    if (!held) continue;
    EFI_STATUS status = holder.Claim(console->Handle(), *protocol);
    if (EFI_ERROR(status))
      throw SetUpError(text.held_by + " cannot take " + description.path_text + ": " + StatusName(status));
  }
}

void Board::AttachGraphics(size_t device, const PciGraphics& graphics) {
  const DeviceDescription& description = description_.devices[device];
  auto& controller = models_[device].graphics =
      std::make_unique<PciGraphicsController>(firmware_, description.path_text, graphics.location);
  present_[description.path] = controller->Handle();
  // The graphics console starts once the graphics driver has found all its displays.
  std::vector<EFI_HANDLE> console_displays;
  AddChildren(*controller, graphics.children, nullptr, console_displays);
  for (EFI_HANDLE display : console_displays)
    graphics_consoles_.push_back(
        std::make_unique<GraphicsConsole>(firmware_, display, DriverNamed(kGraphicsConsoleDriver)));
}

void Board::AddChildren(PciGraphicsController& graphics, const std::vector<GraphicsChild>& children, EFI_HANDLE parent,
                        std::vector<EFI_HANDLE>& console_displays) {
  for (const GraphicsChild& child : children) {
    EFI_HANDLE handle = child.controller_node ? graphics.AddControllerNode(child.number, parent)
                                              : graphics.AddDisplay(child.number, parent, child.graphics_output);
    present_[child.path] = handle;
    names_[child.path] = child.name;
    if (child.console) console_displays.push_back(handle);
    AddChildren(graphics, child.children, handle, console_displays);
  }
}

ModelDriver& Board::DriverNamed(const std::string& name) {
  std::unique_ptr<ModelDriver>& driver = drivers_[name];
  if (!driver) driver = std::make_unique<ModelDriver>(firmware_, name);
  return *driver;
}

EFI_HANDLE Board::HandleAt(const std::vector<uint8_t>& path) const {
  auto found = present_.find(path);
  return found == present_.end() ? nullptr : found->second;
}

EFI_HANDLE Board::HandleAt(std::string_view path_text) const { return HandleAt(ParseDevicePath(path_text)); }

std::vector<EFI_HANDLE> Board::ConsoleHandles() const {
  std::vector<EFI_HANDLE> handles;
  for (EFI_HANDLE handle : firmware_.Handles()) {
    if (firmware_.HasProtocol(handle, EFI_SIMPLE_TEXT_INPUT_PROTOCOL_GUID) ||
        firmware_.HasProtocol(handle, EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL_GUID))
      handles.push_back(handle);
  }
  return handles;
}

std::string Board::DeviceName(EFI_HANDLE handle) const {
  if (console_ && handle == console_->Handle()) return kConsoleName;
  if (display_switch_ && handle == display_switch_->Handle()) return kDisplaySwitchName;
  for (const auto& [path, present] : present_) {
    auto name = names_.find(path);
    if (present == handle && name != names_.end()) return name->second;
  }
  return {};
}

std::string Board::DriverName(EFI_HANDLE agent) const {
  for (const auto& [name, driver] : drivers_)
    if (driver->Handle() == agent) return name;
  for (const Models& models : models_)
    if (models.graphics && models.graphics->Driver().Handle() == agent) return models.graphics->Driver().Name();
  return {};
}

std::vector<const DeviceDescription*> Board::AbsentTextDevices() const {
  std::vector<const DeviceDescription*> absent;
  for (const DeviceDescription& device : description_.devices)
    if (std::holds_alternative<TextDevice>(device.model) && HandleAt(device.path) == nullptr) absent.push_back(&device);
  return absent;
}

size_t Board::DeviceAt(const std::vector<uint8_t>& path) const {
  auto device = std::find_if(description_.devices.begin(), description_.devices.end(),
                             [&](const DeviceDescription& d) { return d.path == path; });
  if (device == description_.devices.end()) throw std::logic_error("no device on the event's path");
  return static_cast<size_t>(device - description_.devices.begin());
}

EventResult Board::Connect(EFI_HANDLE handle, bool recursive) {
  return {firmware_.HandleName(handle),
          firmware_.BootServices()->ConnectController(handle, nullptr, nullptr, recursive ? TRUE : FALSE)};
}

// On success the model goes, and the driver that held the device forgets it; a refused removal
// leaves the device as the firmware left it.
EventResult Board::Remove(size_t device) {
  const DeviceDescription& description = description_.devices[device];
  std::unique_ptr<ConsoleDevice>& console = models_[device].console;
  EFI_HANDLE handle = console->Handle();
  EventResult result{firmware_.HandleName(handle), console->Unplug()};
  if (EFI_ERROR(result.status)) return result;
  const TextDevice& text = std::get<TextDevice>(description.model);
  if (!text.held_by.empty()) drivers_.at(text.held_by)->Forget(handle);
  present_.erase(description.path);
  console.reset();
  return result;
}

std::vector<EventResult> Board::Run(const ScriptEvent& event) {
  switch (event.action) {
    case ScriptAction::ConnectAll: {
      // As a boot manager connects all: every handle there is now, each with its children.
      std::vector<EventResult> results;
      for (EFI_HANDLE handle : firmware_.Handles())
        if (firmware_.IsValidHandle(handle)) results.push_back(Connect(handle, true));
      return results;
    }
    case ScriptAction::Connect: return {Connect(HandleAt(event.path), event.recursive)};
    case ScriptAction::Disconnect: {
      EFI_HANDLE handle = HandleAt(event.path);
      return {{firmware_.HandleName(handle), firmware_.BootServices()->DisconnectController(handle, nullptr, nullptr)}};
    }
    case ScriptAction::Remove: return {Remove(DeviceAt(event.path))};
    case ScriptAction::Add: {
      // Still there when a removal before was refused: the firmware refuses a second handle on
      // the same device path.
      if (EFI_HANDLE present = HandleAt(event.path)) return {{firmware_.HandleName(present), EFI_ALREADY_STARTED}};
      Attach(DeviceAt(event.path));
      return {{firmware_.HandleName(HandleAt(event.path)), EFI_SUCCESS}};
    }
    case ScriptAction::Install: {
      EFI_STATUS status = platform_->Arrive(event.module);
      EFI_HANDLE handle = platform_->HandleOf(event.module);
      return {{handle == nullptr ? "" : firmware_.HandleName(handle), status}};
    }
    case ScriptAction::Unload: {
      EFI_HANDLE image = firmware_.DriverImageHandle();
      return {{image == nullptr ? "" : firmware_.HandleName(image), firmware_.UnloadDriver()}};
    }
    case ScriptAction::ReadyToLock: return {{"", platform_->Signals().ReadyToLock()}};
    // As the operating system's loader calls it, in the firmware's name.
    case ScriptAction::ExitBootServices:
      return {{"", firmware_.BootServices()->ExitBootServices(firmware_.FirmwareImageHandle(), 0)}};
    case ScriptAction::LegacyBoot: return {{"", firmware_.LegacyBoot()}};
  }
  throw std::logic_error("an event the board does not know");
}

}  // namespace sim
