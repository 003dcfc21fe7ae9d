#include "sim/core/service_entry.h"

#include "sim/boot/event_system.h"

namespace sim {

Firmware& EnterService(const char* name, EFI_TPL max_tpl, ServiceClass service_class) {
  Firmware& firmware = Firmware::Current();
  EFI_TPL tpl = firmware.Events().Tpl();
  if (tpl > max_tpl)
    firmware.RecordFault(std::string(name) + " called at TPL " + std::to_string(tpl) + ", above its limit " +
                         std::to_string(max_tpl));
  Firmware::Phase phase = firmware.CurrentPhase();
  if (service_class != ServiceClass::Runtime && phase == Firmware::Phase::Runtime)
    firmware.RecordFault(std::string(name) + " called after ExitBootServices");
  if (service_class == ServiceClass::Memory && phase == Firmware::Phase::ExitingBootServices)
    firmware.RecordFault(std::string(name) + " called from an exit-boot-services notification");
  return firmware;
}

}  // namespace sim
