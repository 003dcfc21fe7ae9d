#include "console/startup.h"

#include "boot/boot_script_startup.h"
#include "boot/exit_boot_services.h"
#include "boot/runtime_pointers.h"
#include "boot/shared_interfaces.h"
#include "boot/tsc_frequency.h"
#include "boot/watched_protocol.h"
#include "flash/flash_part_identify.h"
#include "flash/flash_regions.h"
#include "flash/smbus_base.h"
#include "flash/spi_controller.h"
#include "lib/config_table.h"
#include "lib/firmware_tables.h"
#include "lib/hob_list.h"
#include "platform/status.h"
#include "strings/firmware_info_strings.h"
#include "strings/hii_protocols.h"
#include "strings/string_package_startup.h"

namespace pcm {

#if defined(PCM_HOST)
constinit StartupStepWatcher StartupStepWatch = nullptr;
constinit StartupEndWatcher StartupEndWatch = nullptr;
#endif

namespace {

// What a start-up step's error does to the rest of the sequence.
enum class StepFailure : UINT8 {
  GoOn,        // the next step runs: the step's own service stays down, the others come up
  End,         // the sequence ends with the step's status
  EndAborted,  // the sequence ends with EFI_ABORTED
};

// Packed: nine bytes a row instead of sixteen, in an image close to its size limit.
struct [[gnu::packed]] StartupStep {
  SequenceStep run;
  StepFailure on_failure;
};

// The start-up order. A step's number is its place here; the shutdown steps name the steps
// they undo by it.
constexpr StartupStep kStartupSteps[] = {
    {ServiceTablesStartup, StepFailure::GoOn},        // 1
    {RuntimeServicesStartup, StepFailure::GoOn},      // 2
    {HobListStartup, StepFailure::GoOn},              // 3
    {TscFrequencyStartup, StepFailure::GoOn},         // 4
    {PointerRegistryStartup, StepFailure::GoOn},      // 5
    {ExitBootServicesStartup, StepFailure::GoOn},     // 6
    {HiiProtocolsStartup, StepFailure::GoOn},         // 7
    {DxeServicesStartup, StepFailure::GoOn},          // 8
    {FlashRegionsStartup, StepFailure::GoOn},         // 9
    {SmbusBaseStartup, StepFailure::GoOn},            // 10
    {FlashPointerStartup, StepFailure::GoOn},         // 11
    {BootScriptStartup, StepFailure::GoOn},           // 12
    {SpiControllerStartup, StepFailure::GoOn},        // 13
    {FlashDeviceStartup, StepFailure::GoOn},          // 14
    {SharedListStartup, StepFailure::GoOn},           // 15
    {SharedStateStartup, StepFailure::End},           // 16
    {StringPackageStartup, StepFailure::EndAborted},  // 17
    {FirmwareInfoStringsStartup, StepFailure::GoOn},  // 18
    {WatchedProtocolStartup, StepFailure::GoOn},      // 19
};

// The reverse of the start-up, one step for each start-up step that leaves something behind.
constexpr SequenceStep kShutdownSteps[] = {
    StartupNotifyShutdown,     // undoes 19
    SpiControllerShutdown,     // undoes 13
    BootScriptShutdown,        // undoes 12
    FlashPointerShutdown,      // undoes 11
    FlashRegionsShutdown,      // undoes 9
    ExitBootServicesShutdown,  // undoes 6
    PointerRegistryShutdown,   // undoes 5
};

// Tells a watching test which step begins; compiles to nothing in the image.
void StepBegins([[maybe_unused]] const StartupStep& step) {
#if defined(PCM_HOST)
  if (StartupStepWatch != nullptr) StartupStepWatch(static_cast<UINTN>(&step - kStartupSteps) + 1, step.run);
#endif
}

// Tells a watching test that the sequence has ended; compiles to nothing in the image.
void SequenceEnds() {
#if defined(PCM_HOST)
  if (StartupEndWatch != nullptr) StartupEndWatch();
#endif
}

EFI_STATUS RunStartupSteps(EFI_HANDLE image_handle, EFI_SYSTEM_TABLE* system_table) {
  for (const StartupStep& step : kStartupSteps) {
    StepBegins(step);
    const EFI_STATUS status = step.run(image_handle, system_table);
    if (!EFI_ERROR(status) || step.on_failure == StepFailure::GoOn) continue;
    return step.on_failure == StepFailure::End ? status : EFI_ABORTED;
  }
  return EFI_SUCCESS;
}

}  // namespace

EFI_STATUS ServiceTablesStartup(EFI_HANDLE image_handle, EFI_SYSTEM_TABLE* system_table) {
  ImageHandle = image_handle;
  SystemTable = system_table;
  BootServices = system_table->BootServices;
  return EFI_SUCCESS;
}

EFI_STATUS RuntimeServicesStartup(EFI_HANDLE, EFI_SYSTEM_TABLE* system_table) {
  RuntimeServices = system_table->RuntimeServices;
  return EFI_SUCCESS;
}

EFI_STATUS StartupSequence(EFI_HANDLE image_handle, EFI_SYSTEM_TABLE* system_table) {
  const EFI_STATUS status = RunStartupSteps(image_handle, system_table);
  SequenceEnds();
  return status;
}

EFI_STATUS ShutdownSequence(EFI_HANDLE image_handle, EFI_SYSTEM_TABLE* system_table) {
  // Undoing is best effort: a step that cannot undo leaves the next one to try.
  for (SequenceStep step : kShutdownSteps) static_cast<void>(step(image_handle, system_table));
  return EFI_SUCCESS;
}

}  // namespace pcm
