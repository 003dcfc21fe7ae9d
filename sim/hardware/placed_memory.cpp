/*
 * Tells whether a range belongs to the simulated machine's memory by searching the live flash
 * images and, only when none holds it whole, the live memory managers.
 */
#include "sim/hardware/placed_memory.h"

#include "sim/boot/memory_manager.h"
#include "sim/core/live_model.h"
#include "sim/hardware/flash_image_memory.h"

namespace sim {

bool IsPlacedMemory(uint64_t address, uint64_t size) {
  const auto in_image = [&](const FlashImageMemory* image) {
    return RangeHolds(image->Base(), image->Size(), address, size);
  };
  return LiveModel<FlashImageMemory>::Find(in_image) != nullptr ||
         LiveModel<MemoryManager>::Find([&](const MemoryManager* memory) { return memory->Holds(address, size); }) !=
             nullptr;
}

}  // namespace sim
