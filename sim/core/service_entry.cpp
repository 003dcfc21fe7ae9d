/*
 * Gives service implementations the live firmware after checking the call's task priority and boot
 * phase. A broken rule is recorded as a fault and the call still goes on.
 */
#include "sim/core/service_entry.h"

#include "sim/boot/event_system.h"
#include "sim/boot/memory_manager.h"

namespace sim {

Firmware& EnterService(const char* name, EFI_TPL max_tpl, ServiceClass service_class) {
  Firmware& firmware = Firmware::Current();
  EFI_TPL tpl = firmware.Events().Tpl();
  if (tpl > max_tpl)
    firmware.RecordFault(std::string(name) + " called at TPL " + std::to_string(tpl) + ", above its limit " +
                         std::to_string(max_tpl));
  Firmware::Phase phase = firmware.CurrentPhase();
  // Memory services fall under this test too; during ExitingBootServices only they are faulted, by
  // the next one.
  if (service_class != ServiceClass::Runtime && phase == Firmware::Phase::Runtime)
    firmware.RecordFault(std::string(name) + " called after ExitBootServices");
  if (service_class == ServiceClass::Memory && phase == Firmware::Phase::ExitingBootServices)
    firmware.RecordFault(std::string(name) + " called from an exit-boot-services notification");
  return firmware;
}

void* AllocateReturnedBuffer(Firmware& firmware, size_t bytes, EFI_MEMORY_TYPE type) {
  void* buffer = firmware.Memory().AllocatePool(type, bytes);
  // PoolBlockOf is dereferenced, so an exhausted pool must skip the log entry.
  if (buffer != nullptr)
    firmware.Effects().Record(EffectKind::PoolAllocated, PoolBlockText(*firmware.Memory().PoolBlockOf(buffer)));
  return buffer;
}

}  // namespace sim
