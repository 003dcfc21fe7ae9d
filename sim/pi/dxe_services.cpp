#include "sim/pi/dxe_services.h"

#include <zlib.h>
#include <cstring>
#include <string>

#include "shared_values.h"
#include "sim/core/firmware.h"
#include "sim/core/service_entry.h"
#include "sim/text/hex_text.h"
#include "sim/text/memory_attributes_text.h"

namespace sim {

namespace {

constexpr UINT32 kDxeServicesRevision = (1 << 16) | 70;  // PI 1.70

// A member of the table that nothing here models: it answers as a foundation without the
// service would, and the call is recorded as a fault of the simulation.
template <typename Member, const char* kName>
struct Unmodelled;
// Matching the member's function pointer type yields its parameter list, so the stub has exactly
// the signature of its slot and is assigned without a cast. The name is a template argument
// because the stub has no other way to learn which service it stands in for.
template <typename... Args, const char* kName>
struct Unmodelled<EFI_STATUS(EFIAPI*)(Args...), kName> {
  static EFI_STATUS EFIAPI Call(Args...) {
    Firmware::Current().RecordFault(std::string("DXE services ") + kName + " is not modelled");
    return EFI_UNSUPPORTED;
  }
};

// The names are arrays with static storage because a string literal cannot be a template argument.
// They end up in the fault text, as in: DXE services Dispatch is not modelled.
constexpr char kAllocateMemorySpace[] = "AllocateMemorySpace";
constexpr char kFreeMemorySpace[] = "FreeMemorySpace";
constexpr char kRemoveMemorySpace[] = "RemoveMemorySpace";
constexpr char kAddIoSpace[] = "AddIoSpace";
constexpr char kAllocateIoSpace[] = "AllocateIoSpace";
constexpr char kFreeIoSpace[] = "FreeIoSpace";
constexpr char kRemoveIoSpace[] = "RemoveIoSpace";
constexpr char kGetIoSpaceDescriptor[] = "GetIoSpaceDescriptor";
constexpr char kGetIoSpaceMap[] = "GetIoSpaceMap";
constexpr char kDispatch[] = "Dispatch";
constexpr char kSchedule[] = "Schedule";
constexpr char kTrust[] = "Trust";
constexpr char kProcessFirmwareVolume[] = "ProcessFirmwareVolume";

}  // namespace

// The table's members: no `this`, so each serves the current model.
struct DxeMembers {
  static DxeServices* Enter(const char* name) {
    EnterService(name, TPL_NOTIFY);
    return LiveModel<DxeServices>::Newest(std::string("DXE services ") + name);
  }

  static EFI_STATUS EFIAPI AddMemorySpace(EFI_GCD_MEMORY_TYPE GcdMemoryType, EFI_PHYSICAL_ADDRESS BaseAddress,
                                          UINT64 Length, UINT64 Capabilities) {
    DxeServices* dxe = Enter("AddMemorySpace");
    return dxe == nullptr ? EFI_UNSUPPORTED : dxe->map_.Add(GcdMemoryType, BaseAddress, Length, Capabilities);
  }

  static EFI_STATUS EFIAPI GetMemorySpaceDescriptor(EFI_PHYSICAL_ADDRESS BaseAddress,
                                                    EFI_GCD_MEMORY_SPACE_DESCRIPTOR* Descriptor) {
    DxeServices* dxe = Enter("GetMemorySpaceDescriptor");
    return dxe == nullptr ? EFI_UNSUPPORTED : dxe->map_.Describe(BaseAddress, Descriptor);
  }

  static EFI_STATUS EFIAPI SetMemorySpaceAttributes(EFI_PHYSICAL_ADDRESS BaseAddress, UINT64 Length,
                                                    UINT64 Attributes) {
    DxeServices* dxe = Enter("SetMemorySpaceAttributes");
    if (dxe == nullptr) return EFI_UNSUPPORTED;
    EFI_STATUS status = dxe->map_.SetAttributes(BaseAddress, Length, Attributes);
    if (!EFI_ERROR(status)) {
      dxe->firmware_.Effects().Record(
          EffectKind::MemoryAttributesChanged,
          HexNumber(BaseAddress, 8) + "+" + HexNumber(Length, 1) + " " + MemoryAttributesText(Attributes));
    }
    return status;
  }

  static EFI_STATUS EFIAPI SetMemorySpaceCapabilities(EFI_PHYSICAL_ADDRESS BaseAddress, UINT64 Length,
                                                      UINT64 Capabilities) {
    DxeServices* dxe = Enter("SetMemorySpaceCapabilities");
    return dxe == nullptr ? EFI_UNSUPPORTED : dxe->map_.SetCapabilities(BaseAddress, Length, Capabilities);
  }

  static EFI_STATUS EFIAPI GetMemorySpaceMap(UINTN* NumberOfDescriptors,
                                             EFI_GCD_MEMORY_SPACE_DESCRIPTOR** MemorySpaceMap) {
    DxeServices* dxe = Enter("GetMemorySpaceMap");
    if (dxe == nullptr) return EFI_UNSUPPORTED;
    const std::vector<EFI_GCD_MEMORY_SPACE_DESCRIPTOR>& descriptors = dxe->map_.Descriptors();
    if (NumberOfDescriptors == nullptr || MemorySpaceMap == nullptr) return EFI_INVALID_PARAMETER;
    size_t bytes = descriptors.size() * sizeof descriptors[0];
    void* copy = AllocateReturnedBuffer(Firmware::Current(), bytes);
    if (copy == nullptr) return EFI_OUT_OF_RESOURCES;
    std::memcpy(copy, descriptors.data(), bytes);
    *NumberOfDescriptors = descriptors.size();
    *MemorySpaceMap = static_cast<EFI_GCD_MEMORY_SPACE_DESCRIPTOR*>(copy);
    return EFI_SUCCESS;
  }
};

DxeServices::DxeServices(Firmware& firmware, MemorySpaceMap map) : firmware_(firmware), map_(std::move(map)) {
  table_.Hdr.Signature = DXE_SERVICES_SIGNATURE;
  table_.Hdr.Revision = kDxeServicesRevision;
  table_.Hdr.HeaderSize = sizeof table_;
  table_.AddMemorySpace = DxeMembers::AddMemorySpace;
  table_.AllocateMemorySpace = Unmodelled<EFI_ALLOCATE_MEMORY_SPACE, kAllocateMemorySpace>::Call;
  table_.FreeMemorySpace = Unmodelled<EFI_FREE_MEMORY_SPACE, kFreeMemorySpace>::Call;
  table_.RemoveMemorySpace = Unmodelled<EFI_REMOVE_MEMORY_SPACE, kRemoveMemorySpace>::Call;
  table_.GetMemorySpaceDescriptor = DxeMembers::GetMemorySpaceDescriptor;
  table_.SetMemorySpaceAttributes = DxeMembers::SetMemorySpaceAttributes;
  table_.GetMemorySpaceMap = DxeMembers::GetMemorySpaceMap;
  table_.AddIoSpace = Unmodelled<EFI_ADD_IO_SPACE, kAddIoSpace>::Call;
  table_.AllocateIoSpace = Unmodelled<EFI_ALLOCATE_IO_SPACE, kAllocateIoSpace>::Call;
  table_.FreeIoSpace = Unmodelled<EFI_FREE_IO_SPACE, kFreeIoSpace>::Call;
  table_.RemoveIoSpace = Unmodelled<EFI_REMOVE_IO_SPACE, kRemoveIoSpace>::Call;
  table_.GetIoSpaceDescriptor = Unmodelled<EFI_GET_IO_SPACE_DESCRIPTOR, kGetIoSpaceDescriptor>::Call;
  table_.GetIoSpaceMap = Unmodelled<EFI_GET_IO_SPACE_MAP, kGetIoSpaceMap>::Call;
  table_.Dispatch = Unmodelled<EFI_DISPATCH, kDispatch>::Call;
  table_.Schedule = Unmodelled<EFI_SCHEDULE, kSchedule>::Call;
  table_.Trust = Unmodelled<EFI_TRUST, kTrust>::Call;
  table_.ProcessFirmwareVolume = Unmodelled<EFI_PROCESS_FIRMWARE_VOLUME, kProcessFirmwareVolume>::Call;
  table_.SetMemorySpaceCapabilities = DxeMembers::SetMemorySpaceCapabilities;
  table_.Hdr.CRC32 = static_cast<UINT32>(crc32(0, reinterpret_cast<const Bytef*>(&table_), sizeof table_));
}

EFI_STATUS DxeServices::Install() {
  return firmware_.BootServices()->InstallConfigurationTable(&shared_values::EFI_DXE_SERVICES_TABLE_GUID, &table_);
}

}  // namespace sim
