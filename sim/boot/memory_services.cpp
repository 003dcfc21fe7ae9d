// Pool and page services, with every allocation and release in the effects log and every bad
// release recorded as a fault.

#include "sim/boot/internal.h"
#include "sim/boot/memory_manager.h"
#include "sim/boot/services.h"
#include "sim/text/hex_text.h"

namespace sim {

namespace {

std::string PoolText(size_t number, size_t size, EFI_MEMORY_TYPE type) {
  return "pool " + std::to_string(number) + " (" + std::to_string(size) + " bytes " + MemoryTypeName(type) + ")";
}

}  // namespace

std::string MemoryTypeName(EFI_MEMORY_TYPE type) {
  static const char* const kNames[] = {"ReservedMemoryType",
                                       "LoaderCode",
                                       "LoaderData",
                                       "BootServicesCode",
                                       "BootServicesData",
                                       "RuntimeServicesCode",
                                       "RuntimeServicesData",
                                       "ConventionalMemory",
                                       "UnusableMemory",
                                       "ACPIReclaimMemory",
                                       "ACPIMemoryNVS",
                                       "MemoryMappedIO",
                                       "MemoryMappedIOPortSpace",
                                       "PalCode",
                                       "PersistentMemory",
                                       "UnacceptedMemoryType"};
  if (type < EfiMaxMemoryType) return kNames[type];
  if (type >= 0x80000000U) return "OsType" + HexNumber(type);
  return (type >= 0x70000000U ? "OemType" : "UnknownType") + HexNumber(type);
}

void* AllocateReturnedBuffer(Firmware& firmware, size_t bytes) {
  void* buffer = firmware.Memory().AllocatePool(EfiBootServicesData, bytes);
  if (buffer != nullptr)
    firmware.Effects().Record(EffectKind::PoolAllocated,
                              PoolText(firmware.Memory().PoolBlockOf(buffer)->number, bytes, EfiBootServicesData));
  return buffer;
}

namespace boot {

EFI_STATUS EFIAPI AllocatePool(EFI_MEMORY_TYPE PoolType, UINTN Size, VOID** Buffer) {
  Firmware& firmware = EnterService("AllocatePool", TPL_NOTIFY, ServiceClass::Memory);
  if (Buffer == nullptr || !MemoryManager::IsAllocatableType(PoolType)) return EFI_INVALID_PARAMETER;
  *Buffer = firmware.Memory().AllocatePool(PoolType, Size);
  if (*Buffer == nullptr) return EFI_OUT_OF_RESOURCES;
  firmware.Effects().Record(EffectKind::PoolAllocated,
                            PoolText(firmware.Memory().PoolBlockOf(*Buffer)->number, Size, PoolType));
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FreePool(VOID* Buffer) {
  Firmware& firmware = EnterService("FreePool", TPL_NOTIFY, ServiceClass::Memory);
  PoolRelease release = firmware.Memory().FreePool(Buffer);
  const PoolBlock& block = release.block;
  switch (release.outcome) {
    case PoolRelease::Outcome::Freed:
      firmware.Effects().Record(EffectKind::PoolFreed, PoolText(block.number, block.size, block.type));
      return EFI_SUCCESS;
    case PoolRelease::Outcome::AlreadyFreed:
      firmware.RecordFault("FreePool of " + PoolText(block.number, block.size, block.type) + ", freed already");
      return EFI_INVALID_PARAMETER;
    case PoolRelease::Outcome::NotAllocated: break;
  }
  firmware.RecordFault("FreePool of " + HexNumber(reinterpret_cast<UINT64>(Buffer)) + ", not a pool allocation");
  return EFI_INVALID_PARAMETER;
}

EFI_STATUS EFIAPI AllocatePages(EFI_ALLOCATE_TYPE Type, EFI_MEMORY_TYPE MemoryType, UINTN Pages,
                                EFI_PHYSICAL_ADDRESS* Memory) {
  Firmware& firmware = EnterService("AllocatePages", TPL_NOTIFY, ServiceClass::Memory);
  size_t number = 0;
  EFI_STATUS status = firmware.Memory().AllocatePages(Type, MemoryType, Pages, Memory, &number);
  if (status == EFI_SUCCESS)
    firmware.Effects().Record(
        EffectKind::PagesAllocated,
        "pages " + std::to_string(number) + " (" + std::to_string(Pages) + " " + MemoryTypeName(MemoryType) + ")");
  return status;
}

EFI_STATUS EFIAPI FreePages(EFI_PHYSICAL_ADDRESS Memory, UINTN Pages) {
  Firmware& firmware = EnterService("FreePages", TPL_NOTIFY, ServiceClass::Memory);
  size_t number = 0;
  EFI_STATUS status = firmware.Memory().FreePages(Memory, Pages, &number);
  if (status == EFI_SUCCESS)
    firmware.Effects().Record(EffectKind::PagesFreed,
                              "pages " + std::to_string(number) + " (" + std::to_string(Pages) + ")");
  else
    firmware.RecordFault("FreePages of " + std::to_string(Pages) + " pages at " + HexNumber(Memory) +
                         ", not allocated pages");
  return status;
}

// Host memory has no firmware memory map to describe.
EFI_STATUS EFIAPI GetMemoryMap(UINTN*, EFI_MEMORY_DESCRIPTOR*, UINTN*, UINTN*, UINT32*) {
  EnterService("GetMemoryMap", TPL_NOTIFY);
  return EFI_UNSUPPORTED;
}

}  // namespace boot

}  // namespace sim
