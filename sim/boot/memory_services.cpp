// Pool and page services, with every allocation and release in the effects log and every bad
// release recorded as a fault.
#include "sim/boot/memory_manager.h"
#include "sim/boot/services.h"
#include "sim/core/service_entry.h"
#include "sim/text/hex_text.h"

namespace sim::boot {

EFI_STATUS EFIAPI AllocatePool(EFI_MEMORY_TYPE PoolType, UINTN Size, VOID** Buffer) {
  Firmware& firmware = EnterService("AllocatePool", TPL_NOTIFY, ServiceClass::Memory);
  // Both checks come before *Buffer is touched, so a bad type leaves the caller's pointer
  // unchanged. When memory runs out, *Buffer is set to null.
  if (Buffer == nullptr || !MemoryManager::IsAllocatableType(PoolType)) return EFI_INVALID_PARAMETER;
  *Buffer = AllocateReturnedBuffer(firmware, Size, PoolType);
  return *Buffer == nullptr ? EFI_OUT_OF_RESOURCES : EFI_SUCCESS;
}

EFI_STATUS EFIAPI FreePool(VOID* Buffer) {
  Firmware& firmware = EnterService("FreePool", TPL_NOTIFY, ServiceClass::Memory);
  PoolRelease release = firmware.Memory().FreePool(Buffer);
  // The block describes a real allocation for the first two outcomes only; for NotAllocated it is
  // empty, so that fault names the address instead.
  const PoolBlock& block = release.block;
  switch (release.outcome) {
    case PoolRelease::Outcome::Freed:
      firmware.Effects().Record(EffectKind::PoolFreed, PoolBlockText(block));
      return EFI_SUCCESS;
    // The quarantine still knows the block, so the fault can give the number, size and type of the
    // allocation that was freed twice.
    case PoolRelease::Outcome::AlreadyFreed:
      firmware.RecordFault("FreePool of " + PoolBlockText(block) + ", freed already");
      return EFI_INVALID_PARAMETER;
    // Leaves the switch for the fault below. A null Buffer ends up there too, since no block is
    // ever recorded under a null address.
    case PoolRelease::Outcome::NotAllocated: break;
  }
  firmware.RecordFault("FreePool of " + HexNumber(reinterpret_cast<UINT64>(Buffer)) + ", not a pool allocation");
  return EFI_INVALID_PARAMETER;
}

EFI_STATUS EFIAPI AllocatePages(EFI_ALLOCATE_TYPE Type, EFI_MEMORY_TYPE MemoryType, UINTN Pages,
                                EFI_PHYSICAL_ADDRESS* Memory) {
  Firmware& firmware = EnterService("AllocatePages", TPL_NOTIFY, ServiceClass::Memory);
  size_t number = 0;
  // The manager checks all the arguments, including a null Memory. `number` is set only on
  // success, and only then is it logged.
  EFI_STATUS status = firmware.Memory().AllocatePages(Type, MemoryType, Pages, Memory, &number);
  if (status == EFI_SUCCESS)
    firmware.Effects().Record(
        EffectKind::PagesAllocated,
        "pages " + std::to_string(number) + " (" + std::to_string(Pages) + " " + MemoryTypeName(MemoryType) + ")");
  return status;
}

// Pages may be fewer than were allocated. The log entry carries the number of the original
// allocation with the count freed by this call, so several entries can share one number.
EFI_STATUS EFIAPI FreePages(EFI_PHYSICAL_ADDRESS Memory, UINTN Pages) {
  Firmware& firmware = EnterService("FreePages", TPL_NOTIFY, ServiceClass::Memory);
  size_t number = 0;
  // Every error is recorded as a fault, whether the address is misaligned, the count is 0 or the
  // range is not fully inside one live allocation.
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

}  // namespace sim::boot
