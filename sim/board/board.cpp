/*
 * Turns a board description into models on a simulated firmware, then carries out script events
 * against them. The constructor applies the firmware's identity, creates the platform services,
 * lets the sections attach and then attaches the devices marked as attached; an Add event later
 * goes through the same Attach. A device's index in the description is also its index in models_,
 * while present_ maps device paths to the handles that exist now. Removing and plugging in again
 * depend on those two staying in step.
 */
#include "sim/board/board.h"

#include <algorithm>
#include <stdexcept>

#include "shared_values.h"
#include "sim/board/sections.h"
#include "sim/core/set_up_error.h"
#include "sim/text/device_path_text.h"
#include "sim/text/status_text.h"

namespace sim {

namespace {

constexpr char kGraphicsConsoleDriver[] = "graphics console driver";
constexpr char kConsoleName[] = "console";
constexpr char kDisplaySwitchName[] = "display switch";

// A device that declares neither input nor output comes out as TextOut.
ConsoleOffers OffersOf(const TextDevice& text) {
  if (text.input && text.output) return ConsoleOffers::TextInAndOut;
  return text.input ? ConsoleOffers::TextIn : ConsoleOffers::TextOut;
}

}  // namespace

// The parameter has been moved from by the time models_ is sized, so the size comes from
// description_, which is declared, and so initialised, before models_. The vector is not resized
// afterwards, which keeps the references that the attach methods take into it valid.
Board::Board(Firmware& firmware, BoardDescription description)
    : firmware_(firmware), description_(std::move(description)), models_(description_.devices.size()) {
  BoardSetUp setup = SetUpOf(description_);
  if (setup.firmware_revision) firmware_.SetFirmwareRevision(*setup.firmware_revision);
  if (setup.firmware_vendor) firmware_.SetFirmwareVendor(*setup.firmware_vendor);
  // The PI phase and the modules dispatched before the driver set these up first.
  platform_ = std::make_unique<PlatformServices>(firmware_, setup.platform);
  load_options_ = setup.driver;
  for (const BoardSection* section : kBoardSections)
    if (section->attach) section->attach(description_, firmware_, equipment_);
  // The bus drivers come last.
  for (size_t device = 0; device < description_.devices.size(); ++device)
    if (description_.devices[device].attached) Attach(device);
}

// Members go in reverse order of declaration: the graphics consoles before the drivers they were
// made with, and those before the device models. The firmware is only referenced and has to
// outlive the board.
Board::~Board() = default;

void Board::Attach(size_t device) {
  const DeviceDescription& description = description_.devices[device];
  // The name outlasts a removal; present_ alone says whether the device is there.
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
  // The holder is created on first use and shared by the devices that name it. A refused claim
  // throws, at boot out of the constructor and for an Add event out of Run.
  ModelDriver& holder = DriverNamed(text.held_by);
  for (auto [held, protocol] : {std::pair{text.held_input, &shared_values::EFI_SIMPLE_TEXT_INPUT_PROTOCOL_GUID},
                                std::pair{text.held_output, &shared_values::EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL_GUID}}) {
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

// Works depth first, since a child's handle must exist before it can be passed as parent to its
// own children. A controller node with two displays is added first, then both displays under the
// node's handle. Handles marked for a console are gathered in that same order across all levels.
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
  // An unknown name inserts an empty slot, filled on the next line. The driver sits behind a
  // pointer in a map, so the returned reference stays valid as others are added.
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
    if (firmware_.HasProtocol(handle, shared_values::EFI_SIMPLE_TEXT_INPUT_PROTOCOL_GUID) ||
        firmware_.HasProtocol(handle, shared_values::EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL_GUID))
      handles.push_back(handle);
  }
  return handles;
}

std::string Board::DeviceName(EFI_HANDLE handle) const {
  if (equipment_.console && handle == equipment_.console->Handle()) return kConsoleName;
  if (equipment_.display_switch && handle == equipment_.display_switch->Handle()) return kDisplaySwitchName;
  // Searching by handle goes through present_, so the handle of a removed device no longer yields
  // a name, although names_ still has its entry.
  for (const auto& [path, present] : present_) {
    auto name = names_.find(path);
    if (present == handle && name != names_.end()) return name->second;
  }
  return {};
}

std::string Board::DriverName(EFI_HANDLE agent) const {
  for (const auto& [name, driver] : drivers_)
    if (driver->Handle() == agent) return name;
  // A graphics controller brings its own driver, which is not in drivers_ and has to be looked for
  // here.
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

// Finds devices of the description only; the path of a display below a graphics controller throws,
// even though HandleAt finds it.
size_t Board::DeviceAt(const std::vector<uint8_t>& path) const {
  auto device = std::find_if(description_.devices.begin(), description_.devices.end(),
                             [&](const DeviceDescription& d) { return d.path == path; });
  if (device == description_.devices.end()) throw std::logic_error("no device on the event's path");
  return static_cast<size_t>(device - description_.devices.begin());
}

EventResult Board::Connect(EFI_HANDLE handle, bool recursive) {
  // Braced initialisers run left to right, so the handle is named before the connect can change
  // anything about it.
  return {firmware_.HandleName(handle),
          firmware_.BootServices()->ConnectController(handle, nullptr, nullptr, recursive ? TRUE : FALSE)};
}

// On success the model goes, and the driver that held the device forgets it; a refused removal
// leaves the device as the firmware left it.
EventResult Board::Remove(size_t device) {
  const DeviceDescription& description = description_.devices[device];
  std::unique_ptr<ConsoleDevice>& console = models_[device].console;
  // Copied out because the handle is still needed after the unplugging, to make the holding driver
  // forget it.
  EFI_HANDLE handle = console->Handle();
  EventResult result{firmware_.HandleName(handle), console->Unplug()};
  if (EFI_ERROR(result.status)) return result;
  const TextDevice& text = std::get<TextDevice>(description.model);
  if (!text.held_by.empty()) drivers_.at(text.held_by)->Forget(handle);
  // With the path gone from present_, HandleAt returns null and a later Add can fill the same slot
  // in models_ again.
  present_.erase(description.path);
  console.reset();
  return result;
}

std::vector<EventResult> Board::Run(const ScriptEvent& event) {
  switch (event.action) {
    case ScriptAction::ConnectAll: {
      // As a boot manager connects all: every handle there is now, each with its children.
      std::vector<EventResult> results;
      // Connecting one handle can make a later one in the list disappear, so each is checked just
      // before its turn.
      for (EFI_HANDLE handle : firmware_.Handles())
        if (firmware_.IsValidHandle(handle)) results.push_back(Connect(handle, true));
      return results;
    }
    case ScriptAction::Connect: return {Connect(HandleAt(event.path), event.recursive)};
    case ScriptAction::Disconnect: {
      EFI_HANDLE handle = HandleAt(event.path);
      // The null driver and child arguments ask for all drivers to be disconnected from the
      // handle, with all their children.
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
      // Asked for after the arrival, which may be what creates the handle; null gives an empty
      // name.
      EFI_HANDLE handle = platform_->HandleOf(event.module);
      return {{handle == nullptr ? "" : firmware_.HandleName(handle), status}};
    }
    case ScriptAction::Unload: {
      // The handle and its name are fetched before the unload, after which the image may be gone.
      EFI_HANDLE image = firmware_.DriverImageHandle();
      return {{image == nullptr ? "" : firmware_.HandleName(image), firmware_.UnloadDriver()}};
    }
    case ScriptAction::ReadyToLock: return {{"", platform_->Signals().ReadyToLock()}};
    // As the operating system's loader calls it, in the firmware's name.
    case ScriptAction::ExitBootServices:
      return {{"", firmware_.BootServices()->ExitBootServices(firmware_.FirmwareImageHandle(), 0)}};
    case ScriptAction::LegacyBoot: return {{"", firmware_.LegacyBoot()}};
  }
  // Every case above returns, so only an action without a case gets here.
  throw std::logic_error("an event the board does not know");
}

}  // namespace sim
