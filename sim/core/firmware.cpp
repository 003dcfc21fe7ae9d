#include "sim/core/firmware.h"

#include <zlib.h>
#include <cstdio>
#include <cstdlib>

#include "shared_values.h"
#include "sim/boot/event_system.h"
#include "sim/boot/handle_database.h"
#include "sim/boot/memory_manager.h"
#include "sim/boot/protocol_interfaces.h"
#include "sim/boot/services.h"
#include "sim/runtime/services.h"
#include "sim/runtime/variable_store.h"

namespace sim {

namespace {

// Live firmwares in the order they were built; the last one is current.
std::vector<Firmware*>& LiveFirmwares() {
  // A local static is built on first use, so even a Firmware constructed during static
  // initialisation finds the list ready.
  static std::vector<Firmware*> live;
  return live;
}

// Read-only on purpose: a driver that writes to the vendor string faults at once.
constexpr CHAR16 kFirmwareVendor[] = u"PCM Simulator";
constexpr UINT32 kFirmwareRevision = 0x00010000;
// Earlier firmware leaves channel 2 as the speaker's tone generator: LSB then MSB, square wave,
// binary, count 0x0500; the gate is off, so the speaker is silent.
constexpr uint8_t kSpeakerToneControl = 0x36;
constexpr uint16_t kSpeakerToneCount = 0x0500;

// The names on the right are the functions of sim::boot. Revision and CRC32 are left for
// SetSystemTableRevision, which must run after this because the checksum covers each pointer
// stored here.
void FillBootServices(EFI_BOOT_SERVICES& table) {
  using namespace boot;
  table.Hdr.Signature = EFI_BOOT_SERVICES_SIGNATURE;
  table.Hdr.HeaderSize = sizeof table;
  table.RaiseTPL = RaiseTPL;
  table.RestoreTPL = RestoreTPL;
  table.AllocatePages = AllocatePages;
  table.FreePages = FreePages;
  table.GetMemoryMap = GetMemoryMap;
  table.AllocatePool = AllocatePool;
  table.FreePool = FreePool;
  table.CreateEvent = CreateEvent;
  table.SetTimer = SetTimer;
  table.WaitForEvent = WaitForEvent;
  table.SignalEvent = SignalEvent;
  table.CloseEvent = CloseEvent;
  table.CheckEvent = CheckEvent;
  table.InstallProtocolInterface = InstallProtocolInterface;
  table.ReinstallProtocolInterface = ReinstallProtocolInterface;
  table.UninstallProtocolInterface = UninstallProtocolInterface;
  table.HandleProtocol = HandleProtocol;
  // This slot is a plain VOID* and not a function pointer, hence the cast.
  table.Reserved = reinterpret_cast<VOID*>(&Reserved);
  table.RegisterProtocolNotify = RegisterProtocolNotify;
  table.LocateHandle = LocateHandle;
  table.LocateDevicePath = LocateDevicePath;
  table.InstallConfigurationTable = InstallConfigurationTable;
  table.LoadImage = LoadImage;
  table.StartImage = StartImage;
  table.Exit = Exit;
  table.UnloadImage = UnloadImage;
  table.ExitBootServices = ExitBootServices;
  table.GetNextMonotonicCount = GetNextMonotonicCount;
  table.Stall = Stall;
  table.SetWatchdogTimer = SetWatchdogTimer;
  table.ConnectController = ConnectController;
  table.DisconnectController = DisconnectController;
  table.OpenProtocol = OpenProtocol;
  table.CloseProtocol = CloseProtocol;
  table.OpenProtocolInformation = OpenProtocolInformation;
  table.ProtocolsPerHandle = ProtocolsPerHandle;
  table.LocateHandleBuffer = LocateHandleBuffer;
  table.LocateProtocol = LocateProtocol;
  table.InstallMultipleProtocolInterfaces = InstallMultipleProtocolInterfaces;
  table.UninstallMultipleProtocolInterfaces = UninstallMultipleProtocolInterfaces;
  table.CalculateCrc32 = CalculateCrc32;
  table.CopyMem = CopyMem;
  table.SetMem = SetMem;
  table.CreateEventEx = CreateEventEx;
}

// Works as FillBootServices does, with the functions of sim::runtime; its checksum too waits for
// SetSystemTableRevision.
void FillRuntimeServices(EFI_RUNTIME_SERVICES& table) {
  using namespace runtime;
  table.Hdr.Signature = EFI_RUNTIME_SERVICES_SIGNATURE;
  table.Hdr.HeaderSize = sizeof table;
  table.GetTime = GetTime;
  table.SetTime = SetTime;
  table.GetWakeupTime = GetWakeupTime;
  table.SetWakeupTime = SetWakeupTime;
  table.SetVirtualAddressMap = SetVirtualAddressMap;
  table.ConvertPointer = ConvertPointer;
  table.GetVariable = GetVariable;
  table.GetNextVariableName = GetNextVariableName;
  table.SetVariable = SetVariable;
  table.GetNextHighMonotonicCount = GetNextHighMonotonicCount;
  table.ResetSystem = ResetSystem;
  table.UpdateCapsule = UpdateCapsule;
  table.QueryCapsuleCapabilities = QueryCapsuleCapabilities;
  table.QueryVariableInfo = QueryVariableInfo;
}

// Every member after the header is a pointer; a table with a hole is a bug of this file.
template <typename Table>
void RequireComplete(const Table& table, const char* name) {
  // Views what follows the header as an array of pointers. On a 64-bit platform the runtime table
  // has a 24-byte header and 14 services, 136 bytes in all, so (136 - 24) / 8 gives indexes 0 to
  // 13, from GetTime to QueryVariableInfo. A member of another size would break this view.
  const auto* members = reinterpret_cast<void* const*>(reinterpret_cast<const uint8_t*>(&table) + sizeof table.Hdr);
  for (size_t i = 0; i < (sizeof table - sizeof table.Hdr) / sizeof(void*); ++i) {
    if (members[i] == nullptr) {
      std::fprintf(stderr, "sim::Firmware: member %zu of the %s table is null\n", i, name);
      std::abort();
    }
  }
}

template <typename Table>
void UpdateCrc(Table& table) {
  UpdateTableCrc(table.Hdr);
}

}  // namespace

void UpdateTableCrc(EFI_TABLE_HEADER& header) {
  header.CRC32 = 0;
  header.CRC32 = static_cast<UINT32>(crc32(0, reinterpret_cast<const Bytef*>(&header), header.HeaderSize));
}

Firmware::Firmware()
    : database_(std::make_unique<HandleDatabase>()),
      events_(std::make_unique<EventSystem>(effects_, bus_)),
      memory_(std::make_unique<MemoryManager>()),
      variables_(std::make_unique<VariableStore>()) {
  LiveFirmwares().push_back(this);
  bus_.SetCosts(AccessCosts{});
  bus_.OnFault([this](std::string text) { RecordFault(std::move(text)); });
  pit_.Program(2, kSpeakerToneControl, kSpeakerToneCount);
  FillBootServices(boot_services_);
  FillRuntimeServices(runtime_services_);
  RequireComplete(boot_services_, "boot services");
  RequireComplete(runtime_services_, "runtime services");

  system_table_.Hdr.Signature = EFI_SYSTEM_TABLE_SIGNATURE;
  system_table_.Hdr.HeaderSize = sizeof system_table_;
  system_table_.FirmwareRevision = kFirmwareRevision;
  system_table_.RuntimeServices = &runtime_services_;
  system_table_.BootServices = &boot_services_;
  SetSystemTableRevision(EFI_2_70_SYSTEM_TABLE_REVISION);
  SetFirmwareVendor(kFirmwareVendor);

  firmware_loaded_image_.Revision = EFI_LOADED_IMAGE_PROTOCOL_REVISION;
  firmware_loaded_image_.SystemTable = &system_table_;
  firmware_loaded_image_.ImageCodeType = EfiBootServicesCode;
  firmware_loaded_image_.ImageDataType = EfiBootServicesData;
  // The first handle of an empty database cannot be refused.
  static_cast<void>(InstallInterface(*this, &firmware_image_, &shared_values::EFI_LOADED_IMAGE_PROTOCOL_GUID,
                                     &firmware_loaded_image_));
  // The log is for what happens to the firmware, not for how it came up.
  effects_.Clear();
}

// Erases by address rather than from the end, so firmwares may be destroyed in any order; the last
// one left in the list is then current.
Firmware::~Firmware() { std::erase(LiveFirmwares(), this); }

// A service or model member called with no firmware alive has nothing to record its fault in.
Firmware& Firmware::Current() {
  Firmware* live = Live();
  if (live == nullptr) {
    std::fprintf(stderr, "sim::Firmware::Current: no firmware is alive\n");
    std::abort();
  }
  return *live;
}

Firmware* Firmware::Live() { return LiveFirmwares().empty() ? nullptr : LiveFirmwares().back(); }

// The three headers carry the same revision. The system table holds only pointers to the services
// tables, so their new checksums do not alter its own; it is renewed for its changed revision.
void Firmware::SetSystemTableRevision(UINT32 revision) {
  system_table_.Hdr.Revision = revision;
  boot_services_.Hdr.Revision = revision;
  runtime_services_.Hdr.Revision = revision;
  UpdateCrc(boot_services_);
  UpdateCrc(runtime_services_);
  SystemTableChanged();
}

void Firmware::SetFirmwareRevision(UINT32 revision) {
  system_table_.FirmwareRevision = revision;
  SystemTableChanged();
}

void Firmware::SetFirmwareVendor(std::u16string vendor) {
  firmware_vendor_ = std::move(vendor);
  // The table points into the string's own buffer, so the pointer is taken again after each
  // assignment, which may have moved it. The checksum covers the pointer, not the text.
  system_table_.FirmwareVendor = firmware_vendor_.data();
  SystemTableChanged();
}

// To be called after each write to system_table_, or its CRC32 no longer matches.
void Firmware::SystemTableChanged() { UpdateCrc(system_table_); }

void Firmware::ServiceTablesChanged() {
  UpdateCrc(boot_services_);
  UpdateCrc(runtime_services_);
}

// Raises the upper half by one and restarts the lower half at zero: a count of 0x00000001FFFFFFFF
// gives 2 and leaves 0x0000000200000000.
UINT32 Firmware::NextHighMonotonicCount() {
  UINT32 high = static_cast<UINT32>(monotonic_count_ >> 32) + 1;
  monotonic_count_ = static_cast<UINT64>(high) << 32;
  return high;
}

// A fault is kept twice: in the log, in order with the other effects, and in faults_, which
// clearing the log does not empty. The log gets a copy first because the text is then moved away.
void Firmware::RecordFault(std::string text) {
  effects_.Record(EffectKind::Fault, text);
  faults_.push_back(std::move(text));
}

std::vector<std::string> Firmware::Faults() const { return faults_; }

EFI_STATUS Firmware::ExitBootServices() {
  return EndBootServices(EFI_EVENT_GROUP_EXIT_BOOT_SERVICES, Phase::ExitingBootServices);
}

// UEFI sets the legacy-boot group's notifications no limits of their own: boot services are
// there until they have run.
EFI_STATUS Firmware::LegacyBoot() { return EndBootServices(EFI_EVENT_LEGACY_BOOT_GUID, Phase::Boot); }

EFI_STATUS Firmware::EndBootServices(const EFI_GUID& group, Phase while_signalled) {
  if (phase_ != Phase::Boot) return EFI_INVALID_PARAMETER;
  phase_ = while_signalled;
  events_->SignalGroup(group);
  phase_ = Phase::Runtime;
  system_table_.ConsoleInHandle = nullptr;
  system_table_.ConIn = nullptr;
  system_table_.ConsoleOutHandle = nullptr;
  system_table_.ConOut = nullptr;
  system_table_.StandardErrorHandle = nullptr;
  system_table_.StdErr = nullptr;
  system_table_.BootServices = nullptr;
  SystemTableChanged();
  watchdog_seconds_ = 0;
  return EFI_SUCCESS;
}

std::vector<EFI_HANDLE> Firmware::Handles() const { return database_->Handles(); }

// Copies the GUIDs out, so the result holds after protocols are removed. A handle for which the
// database has no list gives an empty result.
std::vector<EFI_GUID> Firmware::ProtocolsOn(EFI_HANDLE handle) const {
  std::vector<EFI_GUID> guids;
  if (const std::vector<ProtocolRecord>* protocols = database_->Protocols(handle))
    for (const ProtocolRecord& protocol : *protocols) guids.push_back(*protocol.guid);
  return guids;
}

// Null can mean that the protocol is absent or that it was installed with a null interface;
// HasProtocol tells the two apart.
void* Firmware::InterfaceOn(EFI_HANDLE handle, const EFI_GUID& guid) const {
  const ProtocolRecord* record = database_->Find(handle, guid);
  return record == nullptr ? nullptr : record->interface;
}

bool Firmware::HasProtocol(EFI_HANDLE handle, const EFI_GUID& guid) const {
  return database_->Find(handle, guid) != nullptr;
}

// A copy of the open records, passive ones included. It is empty both when the protocol is absent
// and when nobody has it open.
std::vector<EFI_OPEN_PROTOCOL_INFORMATION_ENTRY> Firmware::OpenInfo(EFI_HANDLE handle, const EFI_GUID& guid) const {
  std::vector<EFI_OPEN_PROTOCOL_INFORMATION_ENTRY> entries;
  if (const ProtocolRecord* record = database_->Find(handle, guid))
    for (const OpenRecord& open : record->opens)
      entries.push_back({open.agent, open.controller, open.attributes, open.open_count});
  return entries;
}

bool Firmware::IsValidHandle(EFI_HANDLE handle) const { return database_->IsValid(handle); }

std::string Firmware::HandleName(EFI_HANDLE handle) const { return database_->Name(handle); }

void Firmware::SetVariable(const std::u16string& name, const EFI_GUID& guid, UINT32 attributes,
                           std::vector<uint8_t> data) {
  variables_->Put(name, guid, attributes, std::move(data));
}

// Returns a copy that later writes do not touch; nullopt means the variable is absent, not that
// its data is empty.
std::optional<Variable> Firmware::GetVariable(const std::u16string& name, const EFI_GUID& guid) const {
  const StoredVariable* variable = variables_->Find(name, guid);
  if (variable == nullptr) return std::nullopt;
  return Variable{variable->data, variable->attributes};
}

void Firmware::FailSetVariable(EFI_STATUS status) { variables_->FailWrites(status); }

size_t Firmware::LivePoolAllocations() const { return memory_->LivePoolAllocations(); }
size_t Firmware::LivePages() const { return memory_->LivePages(); }
void Firmware::FailAllocationsAfter(size_t successful_allocations) {
  memory_->FailAllocationsAfter(successful_allocations);
}
void Firmware::StopFailingAllocations() { memory_->StopFailingAllocations(); }

EFI_TPL Firmware::CurrentTpl() const { return events_->Tpl(); }
size_t Firmware::OpenEvents() const { return events_->OpenCount(); }

}  // namespace sim
