#include "sim/core/service_entry.h"

#include "sim/boot/event_system.h"
#include "sim/boot/memory_manager.h"
#include "sim/core/smm_code.h"

namespace sim {

Firmware& EnterService(const char* name, EFI_TPL max_tpl, ServiceClass service_class) {
  Firmware& firmware = Firmware::Current();
  EFI_TPL tpl = firmware.Events().Tpl();
  if (tpl > max_tpl)
    firmware.RecordFault(std::string(name) + " called at TPL " + std::to_string(tpl) + ", above its limit " +
                         std::to_string(max_tpl));
  Firmware::Phase phase = firmware.CurrentPhase();
  const bool outlives_boot_services = service_class == ServiceClass::Runtime || service_class == ServiceClass::Smram;
  if (!outlives_boot_services && phase == Firmware::Phase::Runtime)
    firmware.RecordFault(std::string(name) + " called after ExitBootServices");
  if (service_class == ServiceClass::Memory && phase == Firmware::Phase::ExitingBootServices)
    firmware.RecordFault(std::string(name) + " called from an exit-boot-services notification");
  const SmmCode* smm_code = firmware.RunningSmmCode();
  if (service_class != ServiceClass::Smram && smm_code != nullptr && smm_code->ForbidsCallOuts())
    firmware.RecordFault("SMM call-out: " + std::string(name) + " called from " + smm_code->Name());
  return firmware;
}

bool OpenEventOrFault(Firmware& firmware, const char* service, EFI_EVENT event) {
  if (firmware.Events().IsOpen(event)) return true;
  firmware.RecordFault(std::string(service) + " of " + firmware.Events().Name(event) + ", which is not open");
  return false;
}

void* AllocateReturnedBuffer(Firmware& firmware, size_t bytes, EFI_MEMORY_TYPE type) {
  void* buffer = firmware.Memory().AllocatePool(type, bytes);
  // PoolBlockOf is dereferenced, so an exhausted pool must skip the log entry.
  if (buffer != nullptr)
    firmware.Effects().Record(EffectKind::PoolAllocated, PoolBlockText(*firmware.Memory().PoolBlockOf(buffer)));
  return buffer;
}

}  // namespace sim
