/*
 * Start-up takes one of two paths: inside SMM it fetches the SMM system table and creates no
 * event, elsewhere it joins the exit-boot-services event group. The notification closes its own
 * event and raises a flag that nothing here lowers again.
 */
#include "boot/exit_boot_services.h"

#include "boot/smm_detect.h"
#include "lib/firmware_tables.h"
#include "platform/status.h"

namespace pcm {

DRIVER_STATE constinit EFI_SMM_SYSTEM_TABLE2* SmmServices = nullptr;
// Volatile because a notification can change it between two reads in the code it interrupts.
DRIVER_STATE constinit volatile BOOLEAN ExitBootServicesSeen = FALSE;
DRIVER_STATE constinit EventSlot ExitBootServicesEvent;

namespace {

void EFIAPI OnExitBootServices(EFI_EVENT event, void*) {
  ExitBootServicesEvent.CloseFromNotify(event);
  ExitBootServicesSeen = TRUE;
}

}  // namespace

EFI_STATUS ExitBootServicesStartup(EFI_HANDLE, EFI_SYSTEM_TABLE*) {
  if (EFI_SMM_BASE2_PROTOCOL* smm_base = SmmBaseWhenInSmm()) {
    EFI_STATUS status = smm_base->GetSmstLocation(smm_base, &SmmServices);
    // A warning is not an error to EFI_ERROR, so it becomes EFI_SUCCESS.
    return EFI_ERROR(status) ? status : EFI_SUCCESS;
  }
  EFI_EVENT event = nullptr;
  // Without the event boot services simply end unseen; the step succeeds either way.
  static_cast<void>(BootServices->CreateEventEx(EVT_NOTIFY_SIGNAL, TPL_NOTIFY, OnExitBootServices, nullptr,
                                                &EFI_EVENT_GROUP_EXIT_BOOT_SERVICES, &event));
  ExitBootServicesEvent.Set(event);
  return EFI_SUCCESS;
}

EFI_STATUS ExitBootServicesShutdown(EFI_HANDLE, EFI_SYSTEM_TABLE*) {
  ExitBootServicesEvent.CloseIfOpen();
  return EFI_SUCCESS;
}

}  // namespace pcm
