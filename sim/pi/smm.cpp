#include "sim/pi/smm.h"
#include "sim/core/configuration_table_array.h"

#include <algorithm>
#include <cstring>

#include "shared_values.h"
#include "sim/boot/handle_database.h"
#include "sim/boot/memory_manager.h"
#include "sim/boot/protocol_interfaces.h"
#include "sim/core/firmware.h"
#include "sim/core/service_entry.h"
#include "sim/core/smm_code.h"
#include "sim/text/status_text.h"

namespace sim {

namespace {

constexpr UINT32 kSmmSystemTableRevision = (1 << 16) | 70;  // PI 1.70
constexpr UINTN kOnlyCpu = 0;
constexpr UINT64 kLastPort = 0xFFFF;

bool IsSmramPoolType(EFI_MEMORY_TYPE type) {
  return type == shared_values::EfiRuntimeServicesCode || type == shared_values::EfiRuntimeServicesData;
}

// The enumeration counts powers of two: SMM_IO_UINT32 is 2 and gives 4 bytes. CpuIo checks the
// upper bound before it calls this.
unsigned IoWidthBytes(EFI_SMM_IO_WIDTH width) { return 1u << width; }

}  // namespace

// The SMM system table's members and the base protocol's: no `this`, so each serves the
// newest live model, and answers EFI_UNSUPPORTED when there is none.
struct SmmMembers {
  static Smm* Model(const char* member) { return LiveModel<Smm>::Newest(member); }

  static EFI_STATUS EFIAPI InSmm(const EFI_SMM_BASE2_PROTOCOL* This, BOOLEAN* InSmram) {
    Smm* smm = Model("EFI_SMM_BASE2_PROTOCOL.InSmm");
    if (smm == nullptr) return EFI_UNSUPPORTED;
    if (This == nullptr || InSmram == nullptr) return EFI_INVALID_PARAMETER;
    *InSmram = smm->firmware_.RunningSmmCode() != nullptr ? TRUE : FALSE;
    return EFI_SUCCESS;
  }

  static EFI_STATUS EFIAPI GetSmstLocation(const EFI_SMM_BASE2_PROTOCOL* This, EFI_SMM_SYSTEM_TABLE2** Smst) {
    Smm* smm = Model("EFI_SMM_BASE2_PROTOCOL.GetSmstLocation");
    if (smm == nullptr) return EFI_UNSUPPORTED;
    if (This == nullptr || Smst == nullptr) return EFI_INVALID_PARAMETER;
    if (smm->firmware_.RunningSmmCode() == nullptr) return EFI_UNSUPPORTED;
    *Smst = &smm->table_;
    return EFI_SUCCESS;
  }

  static EFI_STATUS EFIAPI InstallConfigurationTable(const EFI_SMM_SYSTEM_TABLE2* SystemTable, const EFI_GUID* Guid,
                                                     VOID* Table, UINTN) {
    Smm* smm = Model("SmmInstallConfigurationTable");
    if (smm == nullptr) return EFI_UNSUPPORTED;
    if (SystemTable != &smm->table_ || Guid == nullptr) return EFI_INVALID_PARAMETER;
    std::vector<EFI_CONFIGURATION_TABLE>& tables = smm->configuration_tables_;
    const char* change = UpdateConfigurationTable(tables, *Guid, Table);
    if (change == nullptr) return EFI_NOT_FOUND;
    smm->table_.NumberOfTableEntries = tables.size();
    smm->table_.SmmConfigurationTable = tables.empty() ? nullptr : tables.data();
    smm->RecordEffect(EffectKind::ConfigurationTableChanged, change + GuidName(*Guid));
    return EFI_SUCCESS;
  }

  template <bool kIo, bool kWrite>
  static EFI_STATUS EFIAPI CpuIo(const EFI_SMM_CPU_IO2_PROTOCOL* This, EFI_SMM_IO_WIDTH Width, UINT64 Address,
                                 UINTN Count, VOID* Buffer) {
    Smm* smm = Model("SmmIo");
    if (smm == nullptr) return EFI_UNSUPPORTED;
    if (This == nullptr || Buffer == nullptr || Width > SMM_IO_UINT64) return EFI_INVALID_PARAMETER;
    const unsigned width = IoWidthBytes(Width);
    if (kIo && width == 8) return EFI_INVALID_PARAMETER;
    // A range the system has no addresses for, past the I/O space or the address space.
    UINT64 span = 0;
    UINT64 last = Address;
    if (Count != 0 && (__builtin_mul_overflow(UINT64{Count}, width, &span) ||
                       __builtin_add_overflow(Address, span - 1, &last) || (kIo && last > kLastPort)))
      return EFI_UNSUPPORTED;
    HardwareBus& bus = smm->firmware_.Hardware();
    auto* bytes = static_cast<uint8_t*>(Buffer);
    for (UINTN i = 0; i < Count; ++i, bytes += width) {
      uint64_t at = Address + UINT64{i} * width;
      uint64_t value = 0;
      if constexpr (kWrite) {
        std::memcpy(&value, bytes, width);
        kIo ? bus.PortWrite(static_cast<uint16_t>(at), width, value) : bus.MmioWrite(at, width, value);
      } else {
        value = kIo ? bus.PortRead(static_cast<uint16_t>(at), width) : bus.MmioRead(at, width);
        std::memcpy(bytes, &value, width);
      }
    }
    return EFI_SUCCESS;
  }

  static EFI_STATUS EFIAPI AllocatePool(EFI_MEMORY_TYPE PoolType, UINTN Size, VOID** Buffer) {
    Smm* smm = Model("SmmAllocatePool");
    if (smm == nullptr) return EFI_UNSUPPORTED;
    if (Buffer == nullptr || !IsSmramPoolType(PoolType)) return EFI_INVALID_PARAMETER;
    *Buffer = smm->smram_->AllocatePool(PoolType, Size);
    if (*Buffer == nullptr) return EFI_OUT_OF_RESOURCES;
    smm->RecordEffect(EffectKind::PoolAllocated, "#" + std::to_string(smm->smram_->PoolBlockOf(*Buffer)->number) + " " +
                                                     std::to_string(Size) + " bytes SMRAM");
    return EFI_SUCCESS;
  }

  static EFI_STATUS EFIAPI FreePool(VOID* Buffer) {
    Smm* smm = Model("SmmFreePool");
    if (smm == nullptr) return EFI_UNSUPPORTED;
    PoolRelease release = smm->smram_->FreePool(Buffer);
    if (release.outcome != PoolRelease::Outcome::Freed) {
      smm->firmware_.RecordFault("SmmFreePool of a pointer that is not live SMRAM pool");
      return EFI_INVALID_PARAMETER;
    }
    smm->RecordEffect(EffectKind::PoolFreed, "#" + std::to_string(release.block.number));
    return EFI_SUCCESS;
  }

  static EFI_STATUS EFIAPI AllocatePages(EFI_ALLOCATE_TYPE Type, EFI_MEMORY_TYPE MemoryType, UINTN Pages,
                                         EFI_PHYSICAL_ADDRESS* Memory) {
    Smm* smm = Model("SmmAllocatePages");
    if (smm == nullptr) return EFI_UNSUPPORTED;
    if (!IsSmramPoolType(MemoryType) || Memory == nullptr) return EFI_INVALID_PARAMETER;
    // The model's SMRAM has no range a caller could name: every address asked for lies outside
    // it, where SMRAM has no pages to find.
    if (Type == AllocateAddress && Pages != 0) return EFI_NOT_FOUND;
    size_t number = 0;
    return smm->smram_->AllocatePages(Type, MemoryType, Pages, Memory, &number);
  }

  static EFI_STATUS EFIAPI FreePages(EFI_PHYSICAL_ADDRESS Memory, UINTN Pages) {
    Smm* smm = Model("SmmFreePages");
    if (smm == nullptr) return EFI_UNSUPPORTED;
    size_t number = 0;
    return smm->smram_->FreePages(Memory, Pages, &number);
  }

  // The only processor is the one running SMM: there is no other to start.
  static EFI_STATUS EFIAPI StartupThisAp(EFI_AP_PROCEDURE, UINTN, VOID*) { return EFI_INVALID_PARAMETER; }

  static EFI_STATUS EFIAPI InstallProtocolInterface(EFI_HANDLE* Handle, const EFI_GUID* Protocol,
                                                    EFI_INTERFACE_TYPE InterfaceType, VOID* Interface) {
    Smm* smm = Model("SmmInstallProtocolInterface");
    if (smm == nullptr) return EFI_UNSUPPORTED;
    HandleDatabase& database = *smm->database_;
    if (Handle == nullptr || Protocol == nullptr || InterfaceType != EFI_NATIVE_INTERFACE) return EFI_INVALID_PARAMETER;
    if (*Handle != nullptr && !database.IsValid(*Handle)) return EFI_INVALID_PARAMETER;
    if (*Handle != nullptr && database.Find(*Handle, *Protocol) != nullptr) return EFI_INVALID_PARAMETER;
    if (*Handle == nullptr) {
      *Handle = database.CreateHandle();
      smm->RecordEffect(EffectKind::HandleCreated, database.Name(*Handle));
    }
    database.Add(*Handle, *Protocol, Interface);
    smm->RecordEffect(EffectKind::ProtocolInstalled, database.Name(*Handle) + " " + GuidName(*Protocol));
    // SMM notifications are plain calls, made once the interface is in place.
    for (Smm::Notification& notification : smm->notifications_) {
      if (notification.function == nullptr || notification.protocol != *Protocol) continue;
      notification.pending.push_back(*Handle);
      SmmCode running(smm->firmware_, SmmCode::Kind::Handler, "the SMM notification for " + GuidName(*Protocol));
      notification.function(Protocol, Interface, *Handle);
    }
    return EFI_SUCCESS;
  }

  static EFI_STATUS EFIAPI UninstallProtocolInterface(EFI_HANDLE Handle, const EFI_GUID* Protocol, VOID* Interface) {
    Smm* smm = Model("SmmUninstallProtocolInterface");
    if (smm == nullptr) return EFI_UNSUPPORTED;
    HandleDatabase& database = *smm->database_;
    if (Protocol == nullptr || !database.IsValid(Handle)) return EFI_INVALID_PARAMETER;
    const ProtocolRecord* record = database.Find(Handle, *Protocol);
    if (record == nullptr || record->interface != Interface) return EFI_NOT_FOUND;
    std::string name = database.Name(Handle);
    database.Remove(Handle, *Protocol);
    smm->RecordEffect(EffectKind::ProtocolUninstalled, name + " " + GuidName(*Protocol));
    if (database.Protocols(Handle)->empty()) {
      database.DestroyHandle(Handle);
      smm->RecordEffect(EffectKind::HandleDestroyed, name);
    }
    return EFI_SUCCESS;
  }

  static EFI_STATUS EFIAPI HandleProtocol(EFI_HANDLE Handle, const EFI_GUID* Protocol, VOID** Interface) {
    Smm* smm = Model("SmmHandleProtocol");
    if (smm == nullptr) return EFI_UNSUPPORTED;
    HandleDatabase& database = *smm->database_;
    if (Protocol == nullptr || Interface == nullptr || !database.IsValid(Handle)) return EFI_INVALID_PARAMETER;
    const ProtocolRecord* record = database.Find(Handle, *Protocol);
    *Interface = record == nullptr ? nullptr : record->interface;
    return record == nullptr ? EFI_UNSUPPORTED : EFI_SUCCESS;
  }

  // A null Function withdraws the registration *Registration names.
  static EFI_STATUS EFIAPI RegisterProtocolNotify(const EFI_GUID* Protocol, EFI_SMM_NOTIFY_FN Function,
                                                  VOID** Registration) {
    Smm* smm = Model("SmmRegisterProtocolNotify");
    if (smm == nullptr) return EFI_UNSUPPORTED;
    if (Protocol == nullptr || Registration == nullptr) return EFI_INVALID_PARAMETER;
    if (Function == nullptr) {
      Smm::Notification* notification = smm->FindNotification(*Registration);
      if (notification == nullptr || notification->protocol != *Protocol) return EFI_NOT_FOUND;
      notification->function = nullptr;
      return EFI_SUCCESS;
    }
    *Registration = &smm->notifications_.emplace_back(Smm::Notification{*Protocol, Function, {}});
    return EFI_SUCCESS;
  }

  static EFI_STATUS EFIAPI LocateHandle(EFI_LOCATE_SEARCH_TYPE SearchType, const EFI_GUID* Protocol, VOID* SearchKey,
                                        UINTN* BufferSize, EFI_HANDLE* Buffer) {
    Smm* smm = Model("SmmLocateHandle");
    if (smm == nullptr) return EFI_UNSUPPORTED;
    if (BufferSize == nullptr) return EFI_INVALID_PARAMETER;
    std::vector<EFI_HANDLE> handles;
    Smm::Notification* notification = nullptr;
    switch (SearchType) {
      case AllHandles: handles = smm->database_->Handles(); break;
      case ByProtocol:
        if (Protocol == nullptr) return EFI_INVALID_PARAMETER;
        handles = smm->database_->HandlesWith(*Protocol);
        break;
      case ByRegisterNotify:
        if (SearchKey == nullptr) return EFI_INVALID_PARAMETER;
        // A registration withdrawn has nothing queued.
        notification = smm->FindNotification(SearchKey);
        if (notification == nullptr) break;
        if (std::optional<EFI_HANDLE> next = smm->NextNotified(*notification)) handles.push_back(*next);
        break;
      default: return EFI_INVALID_PARAMETER;
    }
    if (handles.empty()) return EFI_NOT_FOUND;
    const UINTN needed = handles.size() * sizeof(EFI_HANDLE);
    if (*BufferSize < needed) {
      *BufferSize = needed;
      return EFI_BUFFER_TOO_SMALL;
    }
    if (Buffer == nullptr) return EFI_INVALID_PARAMETER;
    std::memcpy(Buffer, handles.data(), needed);
    *BufferSize = needed;
    if (notification != nullptr) notification->pending.pop_front();
    return EFI_SUCCESS;
  }

  static EFI_STATUS EFIAPI LocateProtocol(const EFI_GUID* Protocol, VOID* Registration, VOID** Interface) {
    Smm* smm = Model("SmmLocateProtocol");
    if (smm == nullptr) return EFI_UNSUPPORTED;
    if (Protocol == nullptr || Interface == nullptr) return EFI_INVALID_PARAMETER;
    *Interface = nullptr;
    HandleDatabase& database = *smm->database_;
    if (Registration == nullptr) {
      std::vector<EFI_HANDLE> handles = database.HandlesWith(*Protocol);
      if (handles.empty()) return EFI_NOT_FOUND;
      *Interface = database.Find(handles.front(), *Protocol)->interface;
      return EFI_SUCCESS;
    }
    Smm::Notification* notification = smm->FindNotification(Registration);
    if (notification == nullptr || notification->protocol != *Protocol) return EFI_NOT_FOUND;
    std::optional<EFI_HANDLE> next = smm->NextNotified(*notification);
    if (!next) return EFI_NOT_FOUND;
    notification->pending.pop_front();
    *Interface = database.Find(*next, *Protocol)->interface;
    return EFI_SUCCESS;
  }

  // Runs the handlers of the type (the root handlers for none) in registration order. One of a
  // GUID type that answers EFI_SUCCESS or EFI_INTERRUPT_PENDING ends the run. The result:
  // EFI_SUCCESS when any answered EFI_SUCCESS or EFI_WARN_INTERRUPT_SOURCE_QUIESCED, else
  // EFI_INTERRUPT_PENDING or EFI_WARN_INTERRUPT_SOURCE_PENDING when one answered it, else
  // EFI_NOT_FOUND. An answer outside those four is the handler's fault and handles nothing.
  static EFI_STATUS EFIAPI SmiManage(const EFI_GUID* HandlerType, const VOID* Context, VOID* CommBuffer,
                                     UINTN* CommBufferSize) {
    Smm* smm = Model("SmiManage");
    if (smm == nullptr) return EFI_UNSUPPORTED;
    bool quiesced = false;
    EFI_STATUS unhandled = EFI_NOT_FOUND;
    for (Smm::SmiHandler& entry : smm->smi_handlers_) {
      if (entry.handler == nullptr || entry.type.has_value() != (HandlerType != nullptr)) continue;
      if (HandlerType != nullptr && *entry.type != *HandlerType) continue;
      SmmCode running(smm->firmware_, SmmCode::Kind::Handler,
                      HandlerType == nullptr ? "a root SMI handler" : "the SMI handler for " + GuidName(*HandlerType));
      const EFI_STATUS answer = entry.handler(&entry, Context, CommBuffer, CommBufferSize);
      if (answer == EFI_SUCCESS || answer == EFI_INTERRUPT_PENDING) {
        if (HandlerType != nullptr) return answer;
        quiesced = quiesced || answer == EFI_SUCCESS;
        unhandled = answer == EFI_INTERRUPT_PENDING ? answer : unhandled;
      } else if (answer == EFI_WARN_INTERRUPT_SOURCE_QUIESCED) {
        quiesced = true;
      } else if (answer == EFI_WARN_INTERRUPT_SOURCE_PENDING) {
        if (unhandled == EFI_NOT_FOUND) unhandled = answer;
      } else {
        smm->firmware_.RecordFault("an SMI handler answered " + StatusName(answer) +
                                   ", which is none of the four statuses of a handler");
      }
    }
    return quiesced ? EFI_SUCCESS : unhandled;
  }

  static EFI_STATUS EFIAPI SmiHandlerRegister(EFI_SMM_HANDLER_ENTRY_POINT2 Handler, const EFI_GUID* HandlerType,
                                              EFI_HANDLE* DispatchHandle) {
    Smm* smm = Model("SmiHandlerRegister");
    if (smm == nullptr) return EFI_UNSUPPORTED;
    if (Handler == nullptr || DispatchHandle == nullptr) return EFI_INVALID_PARAMETER;
    std::optional<EFI_GUID> type;
    if (HandlerType != nullptr) type = *HandlerType;
    *DispatchHandle = &smm->smi_handlers_.emplace_back(Smm::SmiHandler{type, Handler});
    return EFI_SUCCESS;
  }

  static EFI_STATUS EFIAPI SmiHandlerUnRegister(EFI_HANDLE DispatchHandle) {
    Smm* smm = Model("SmiHandlerUnRegister");
    if (smm == nullptr) return EFI_UNSUPPORTED;
    for (Smm::SmiHandler& entry : smm->smi_handlers_) {
      if (&entry == DispatchHandle && entry.handler != nullptr) {
        entry.handler = nullptr;
        return EFI_SUCCESS;
      }
    }
    return EFI_INVALID_PARAMETER;
  }
};

Smm::Smm(Firmware& firmware)
    : firmware_(firmware),
      database_(std::make_unique<HandleDatabase>()),
      smram_(std::make_unique<MemoryManager>()),
      base_{SmmMembers::InSmm, SmmMembers::GetSmstLocation} {
  table_.Hdr.Signature = SMM_SMST_SIGNATURE;
  table_.Hdr.Revision = kSmmSystemTableRevision;
  table_.Hdr.HeaderSize = sizeof table_.Hdr;
  table_.SmmFirmwareVendor = firmware_vendor_.data();
  table_.SmmFirmwareRevision = firmware.SystemTable()->FirmwareRevision;
  table_.SmmInstallConfigurationTable = SmmMembers::InstallConfigurationTable;
  table_.SmmIo = {{SmmMembers::CpuIo<false, false>, SmmMembers::CpuIo<false, true>},
                  {SmmMembers::CpuIo<true, false>, SmmMembers::CpuIo<true, true>}};
  table_.SmmAllocatePool = SmmMembers::AllocatePool;
  table_.SmmFreePool = SmmMembers::FreePool;
  table_.SmmAllocatePages = SmmMembers::AllocatePages;
  table_.SmmFreePages = SmmMembers::FreePages;
  table_.SmmStartupThisAp = SmmMembers::StartupThisAp;
  table_.CurrentlyExecutingCpu = kOnlyCpu;
  table_.NumberOfCpus = 1;
  table_.SmmInstallProtocolInterface = SmmMembers::InstallProtocolInterface;
  table_.SmmUninstallProtocolInterface = SmmMembers::UninstallProtocolInterface;
  table_.SmmHandleProtocol = SmmMembers::HandleProtocol;
  table_.SmmRegisterProtocolNotify = SmmMembers::RegisterProtocolNotify;
  table_.SmmLocateHandle = SmmMembers::LocateHandle;
  table_.SmmLocateProtocol = SmmMembers::LocateProtocol;
  table_.SmiManage = SmmMembers::SmiManage;
  table_.SmiHandlerRegister = SmmMembers::SmiHandlerRegister;
  table_.SmiHandlerUnRegister = SmmMembers::SmiHandlerUnRegister;
}

Smm::~Smm() = default;

EFI_STATUS Smm::Install() {
  return InstallInterface(firmware_, &handle_, &shared_values::EFI_SMM_BASE2_PROTOCOL_GUID, &base_);
}

std::vector<EFI_HANDLE> Smm::HandlesWith(const EFI_GUID& protocol) const { return database_->HandlesWith(protocol); }

// Null means either that the protocol is absent or that it was installed with a null interface.
void* Smm::InterfaceOn(EFI_HANDLE handle, const EFI_GUID& protocol) const {
  const ProtocolRecord* record = database_->Find(handle, protocol);
  return record == nullptr ? nullptr : record->interface;
}

std::string Smm::HandleName(EFI_HANDLE handle) const { return database_->Name(handle); }

size_t Smm::LivePoolAllocations() const { return smram_->LivePoolAllocations(); }

void Smm::FailAllocationsAfter(size_t successful_allocations) { smram_->FailAllocationsAfter(successful_allocations); }

void Smm::StopFailingAllocations() { smram_->StopFailingAllocations(); }

// Compares addresses only, so any key may be passed in; null, unknown and withdrawn keys all give
// null.
Smm::Notification* Smm::FindNotification(void* key) {
  for (Notification& notification : notifications_)
    if (&notification == key && notification.function != nullptr) return &notification;
  return nullptr;
}

std::optional<EFI_HANDLE> Smm::NextNotified(Notification& notification) {
  while (!notification.pending.empty()) {
    EFI_HANDLE handle = notification.pending.front();
    if (database_->Find(handle, notification.protocol) != nullptr) return handle;
    notification.pending.pop_front();
  }
  return std::nullopt;
}

void Smm::RecordEffect(EffectKind kind, const std::string& text) { firmware_.Effects().Record(kind, "SMM " + text); }

}  // namespace sim
