#include "flash/spi_flash_window.h"

#include "boot/smm_detect.h"
#include "flash/spi_controller.h"
#include "lib/config_table.h"
#include "lib/firmware_tables.h"
#include "lib/protocols.h"
#include "platform/memory.h"
#include "platform/status.h"

namespace pcm {

DRIVER_STATE constinit volatile BOOLEAN SpiBootServicesEnded = FALSE;
DRIVER_STATE constinit EventSlot SpiExitBootServicesEvent;

namespace {

constexpr UINT64 kPageMask = EFI_PAGE_SIZE - 1;

// The whole pages of the window take the attributes of the window's first page, plus runtime.
void MarkWindowForRuntime() {
  if (DxeServices == nullptr) return;
  EFI_PHYSICAL_ADDRESS base = SpiWindowBase & ~kPageMask;
  UINT64 length = (SpiWindowSize + kPageMask) & ~kPageMask;
  EFI_GCD_MEMORY_SPACE_DESCRIPTOR descriptor;
  if (EFI_ERROR(DxeServices->GetMemorySpaceDescriptor(base, &descriptor))) return;
  // A window the memory space map will not mark stays boot-time memory; nothing else depends on it.
  static_cast<void>(DxeServices->SetMemorySpaceAttributes(base, length, descriptor.Attributes | EFI_MEMORY_RUNTIME));
}

}  // namespace

EFI_STATUS FlashWindowSetup() {
  if (SmmBaseWhenInSmm() != nullptr) return EFI_NOT_READY;
  MarkWindowForRuntime();
  // Without the interface no SPI part can be identified; the firmware leaves SpiAccess null.
  static_cast<void>(ProtocolLocate(&SpiAccess));
  EFI_EVENT event = nullptr;
  EFI_STATUS status = BootServices->CreateEventEx(EVT_NOTIFY_SIGNAL, TPL_NOTIFY, OnSpiExitBootServices, nullptr,
                                                  &EFI_EVENT_GROUP_EXIT_BOOT_SERVICES, &event);
  SpiExitBootServicesEvent.Set(event);
  return status;
}

void EFIAPI OnSpiExitBootServices(EFI_EVENT, void*) { SpiBootServicesEnded = TRUE; }

EFI_STATUS SpiEventShutdown() {
  SpiExitBootServicesEvent.CloseIfOpen();
  return EFI_SUCCESS;
}

}  // namespace pcm
