// The simulated UEFI firmware: a system table with boot and runtime services that keep the UEFI
// rules, a handle database, events and task priority levels, pool and page memory, a variable
// store, the image loader for the driver linked into the program, and the hardware bus.
//
// One Firmware is built per test or simulated boot. The EFIAPI services have no `this`; they reach
// the live firmware through Current(), the most recently constructed one that is still alive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/protocols/loaded_image.h"
#include "platform/status.h"
#include "platform/tables/system_table.h"
#include "sim/core/effects.h"
#include "sim/core/linked_driver.h"
#include "sim/hardware/bus.h"
#include "sim/hardware/cmos.h"
#include "sim/hardware/pcie_config_space.h"
#include "sim/hardware/pit8254.h"
#include "sim/hardware/post_code_port.h"
#include "sim/hardware/trace_hub.h"

namespace sim {

class HandleDatabase;
class EventSystem;
class SmmCode;
class MemoryManager;
class VariableStore;

struct LoadOptions {
  UINT32 system_table_revision = EFI_2_70_SYSTEM_TABLE_REVISION;
  EFI_MEMORY_TYPE image_code_type = EfiBootServicesCode;
  EFI_MEMORY_TYPE image_data_type = EfiBootServicesData;
  // An SMM driver's image, loaded into SMRAM: its entry point runs as SMM code.
  bool in_smram = false;
};

struct Variable {
  std::vector<uint8_t> data;
  UINT32 attributes;
};

struct ResetRequest {
  EFI_RESET_TYPE type;
  EFI_STATUS status;
};

// Recomputes a table's CRC over its header's HeaderSize bytes, the header being the table's start.
void UpdateTableCrc(EFI_TABLE_HEADER& header);

class Firmware {
 public:
  Firmware();
  ~Firmware();
  Firmware(const Firmware&) = delete;
  Firmware& operator=(const Firmware&) = delete;

  static Firmware& Current();
  // The same, or null when no firmware is alive.
  static Firmware* Live();

  EFI_SYSTEM_TABLE* SystemTable() { return &system_table_; }
  EFI_BOOT_SERVICES* BootServices() { return &boot_services_; }
  EFI_RUNTIME_SERVICES* RuntimeServices() { return &runtime_services_; }
  EffectsLog& Effects() { return effects_; }
  const EffectsLog& Effects() const { return effects_; }
  HardwareBus& Hardware() { return bus_; }
  // The PC's own devices on the bus: the 8254 with port 0x61, the PCI Express configuration
  // window (empty until a board adds functions) and the post code port where the platform's
  // settings put them (0xE0000000 and 0x80 by default), the CMOS index/data pair 0x70/0x71 and
  // the chipset's trace hub (off until a board turns it on).
  Pit8254& Pit() { return pit_; }
  PcieConfigSpace& PciExpress() { return pcie_; }
  const PostCodePort& PostCodes() const { return post_codes_; }
  const Cmos& CmosRam() const { return cmos_; }
  TraceHub& Trace() { return trace_hub_; }
  const TraceHub& Trace() const { return trace_hub_; }

  // The firmware's own image: the agent HandleProtocol opens with, the parent of loaded images.
  EFI_HANDLE FirmwareImageHandle() const { return firmware_image_; }

  // The header revision of the system table and its two service tables, FirmwareRevision and
  // FirmwareVendor; the CRCs are kept current.
  void SetSystemTableRevision(UINT32 revision);
  void SetFirmwareRevision(UINT32 revision);
  void SetFirmwareVendor(std::u16string vendor);

  // The driver image. LoadDriver restores the image's state section to its load-time bytes,
  // creates the image handle with EFI_LOADED_IMAGE_PROTOCOL and calls the entry point at
  // TPL_APPLICATION. An entry point that fails has its image unloaded, as a dispatcher does.
  [[nodiscard]] EFI_STATUS LoadDriver(const DriverImage& image, const LoadOptions& options = {});
  EFI_HANDLE DriverImageHandle() const { return driver_image_; }
  // Whether a driver's entry point has been called: from then on, what happens may be its doing.
  bool DriverHasRun() const { return driver_has_run_; }
  EFI_LOADED_IMAGE_PROTOCOL* LoadedImage();  // nullptr when no driver is loaded
  [[nodiscard]] EFI_STATUS UnloadDriver();   // the UnloadImage boot service on the driver image
  // Whether an address lies in the loaded driver's memory, its code or its state section: what
  // the firmware frees when it unloads the image.
  bool InDriverImage(const void* address) const;

  // Handle database, for tests, device models and fwsim (read-only views, no effects recorded).
  std::vector<EFI_HANDLE> Handles() const;              // creation order
  std::vector<EFI_GUID> ProtocolsOn(EFI_HANDLE) const;  // installation order
  void* InterfaceOn(EFI_HANDLE,
                    const EFI_GUID&) const;  // nullptr if absent (a tag also gives nullptr: use HasProtocol)
  bool HasProtocol(EFI_HANDLE, const EFI_GUID&) const;
  std::vector<EFI_OPEN_PROTOCOL_INFORMATION_ENTRY> OpenInfo(EFI_HANDLE, const EFI_GUID&) const;
  bool IsValidHandle(EFI_HANDLE) const;
  // "#3": handles are numbered in creation order; a destroyed one reads "#3(gone)".
  std::string HandleName(EFI_HANDLE) const;

  // Variables, directly (no checks, no effects): for setting up and inspecting a scenario.
  void SetVariable(const std::u16string& name, const EFI_GUID& guid, UINT32 attributes, std::vector<uint8_t> data);
  std::optional<Variable> GetVariable(const std::u16string& name, const EFI_GUID& guid) const;
  // SetVariable calls fail with this status until it is called again with EFI_SUCCESS.
  void FailSetVariable(EFI_STATUS status);

  // Memory accounting.
  size_t LivePoolAllocations() const;
  size_t LivePages() const;
  // The next `successful_allocations` pool and page allocations succeed, every later one fails
  // with EFI_OUT_OF_RESOURCES until StopFailingAllocations.
  void FailAllocationsAfter(size_t successful_allocations);
  void StopFailingAllocations();

  // Broken firmware rules (double frees, double closes, invalid frees, services called at a
  // task priority level above their limit or after ExitBootServices, ...), in order.
  std::vector<std::string> Faults() const;

  // Events and task priority levels.
  EFI_TPL CurrentTpl() const;
  size_t OpenEvents() const;

  // Signals the exit-boot-services group, then ends boot services: the system table loses its
  // boot services and console pointers, and only runtime variables stay visible. Boot services
  // called afterwards are faults; a second call returns EFI_INVALID_PARAMETER.
  [[nodiscard]] EFI_STATUS ExitBootServices();
  // What a boot manager does as it hands the machine to a legacy operating system: signals the
  // legacy-boot group, then ends boot services as ExitBootServices does, without its group.
  [[nodiscard]] EFI_STATUS LegacyBoot();
  bool BootServicesExited() const { return phase_ == Phase::Runtime; }

  // The innermost SMM code running (sim/core/smm_code.h); null outside SMM.
  const SmmCode* RunningSmmCode() const { return smm_code_.empty() ? nullptr : smm_code_.back(); }

  std::optional<ResetRequest> LastReset() const { return last_reset_; }
  UINTN WatchdogTimeoutSeconds() const { return watchdog_seconds_; }

  // The firmware's parts, reached by the service implementations under sim/boot and sim/runtime.
  enum class Phase { Boot, ExitingBootServices, Runtime };
  Phase CurrentPhase() const { return phase_; }
  HandleDatabase& Database() { return *database_; }
  EventSystem& Events() { return *events_; }
  MemoryManager& Memory() { return *memory_; }
  const MemoryManager& Memory() const { return *memory_; }
  VariableStore& Variables() { return *variables_; }
  void RecordFault(std::string text);
  std::vector<EFI_CONFIGURATION_TABLE>& ConfigurationTables() { return configuration_tables_; }
  const std::vector<EFI_CONFIGURATION_TABLE>& ConfigurationTables() const { return configuration_tables_; }
  void RecordReset(ResetRequest request) { last_reset_ = request; }
  void SetWatchdogTimeout(UINTN seconds) { watchdog_seconds_ = seconds; }
  UINT64 NextMonotonicCount() { return monotonic_count_++; }
  UINT32 NextHighMonotonicCount();
  // Recomputes the system table's CRC after a change to one of its fields.
  void SystemTableChanged();
  // The same for the boot and runtime services tables, after a member was replaced.
  void ServiceTablesChanged();
  // What the UnloadImage boot service does once an image agreed to be unloaded: its opens are
  // closed and its EFI_LOADED_IMAGE_PROTOCOL is removed.
  void ReleaseImage(EFI_HANDLE image);

 private:
  friend class SmmCode;

  // Signals the group in the phase given, then takes away what only boot services had.
  [[nodiscard]] EFI_STATUS EndBootServices(const EFI_GUID& group, Phase while_signalled);

  EffectsLog effects_;
  HardwareBus bus_{effects_};
  Pit8254 pit_{bus_};
  PcieConfigSpace pcie_{bus_};
  PostCodePort post_codes_{bus_};
  Cmos cmos_{bus_};
  TraceHub trace_hub_{bus_, false};
  std::unique_ptr<HandleDatabase> database_;
  std::unique_ptr<EventSystem> events_;
  std::unique_ptr<MemoryManager> memory_;
  std::unique_ptr<VariableStore> variables_;

  EFI_SYSTEM_TABLE system_table_{};
  EFI_BOOT_SERVICES boot_services_{};
  EFI_RUNTIME_SERVICES runtime_services_{};
  std::u16string firmware_vendor_;
  std::vector<EFI_CONFIGURATION_TABLE> configuration_tables_;
  std::vector<std::string> faults_;

  EFI_LOADED_IMAGE_PROTOCOL firmware_loaded_image_{};
  EFI_HANDLE firmware_image_ = nullptr;
  std::unique_ptr<EFI_LOADED_IMAGE_PROTOCOL> driver_loaded_image_;
  EFI_HANDLE driver_image_ = nullptr;
  DriverImage driver_memory_{};
  bool driver_has_run_ = false;

  Phase phase_ = Phase::Boot;
  std::vector<const SmmCode*> smm_code_;  // outermost first
  std::optional<ResetRequest> last_reset_;
  UINTN watchdog_seconds_ = 0;
  UINT64 monotonic_count_ = 0;
};

}  // namespace sim
