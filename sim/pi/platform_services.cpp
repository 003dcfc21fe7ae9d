#include "sim/pi/platform_services.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "platform/protocols/shared_interfaces.h"
#include "sim/core/firmware.h"

namespace sim {

namespace {

// The watched interface's contents are its provider's; the driver never reads them.
const std::vector<uint8_t> kWatchedInterfaceContents(16, 0);

// A configuration no board file gives: a test's own mistake.
[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "platform services: %s\n", what);
  std::abort();
}

void Require(EFI_STATUS status, const char* what) {
  if (!EFI_ERROR(status)) return;
  std::fprintf(stderr, "platform services: %s failed\n", what);
  std::abort();
}

}  // namespace

PlatformServices::PlatformServices(Firmware& firmware, const PlatformServicesConfig& config)
    : firmware_(firmware), config_(config) {
  firmware.Hardware().SetTscHz(config.tsc_hz);
  firmware.Pit().SetInputClockHz(config.pit_input_clock_hz);

  if (config.hob_list) {
    HobListBuilder builder;
    for (const PlatformServicesConfig::GuidHob& hob : *config.hob_list) builder.AddGuid(hob.name, hob.data);
    hob_list_ = std::make_unique<HobList>(builder.Build());
    Require(hob_list_->Publish(firmware), "publishing the HOB list");
  }
  for (const PlatformServicesConfig::ConfigurationTable& table : config.configuration_tables) {
    tables_.push_back(table.contents);
    Require(firmware.BootServices()->InstallConfigurationTable(&table.guid, tables_.back().data()),
            "installing a configuration table");
  }
  if (config.pcd) {
    pcd_ = std::make_unique<PcdDatabase>();
    for (const PlatformServicesConfig::PcdToken& token : *config.pcd) {
      if (token.type == PcdDatabase::Type::Pointer) {
        pcd_->DefinePointer(token.space, token.token, token.value, token.max_size);
      } else {
        pcd_->Define(token.space, token.token, token.type, token.value);
      }
    }
    Require(pcd_->Install(firmware), "installing the PCD protocol");
  }
  if (config.smm != SmmPresence::None) {
    smm_ = std::make_unique<Smm>(firmware, config.smm == SmmPresence::DriverInsideSmm);
    Require(smm_->Install(), "installing the SMM base protocol");
    communication_ = std::make_unique<SmmCommunication>(firmware, *smm_);
    Require(communication_->Install(), "installing the SMM communication protocol");
    if (config.lock_box != LockBoxPresence::Absent) {
      lock_box_ = std::make_unique<LockBoxService>(firmware, *smm_);
      Require(lock_box_->Register(), "registering the lock box service");
      lock_box_->SetAnswering(config.lock_box == LockBoxPresence::Answering);
    }
  }
  signals_ = std::make_unique<PhaseSignals>(firmware, smm_.get());
  if (config.memory_space) {
    dxe_ = std::make_unique<DxeServices>(firmware, *config.memory_space);
    Require(dxe_->Install(), "installing the DXE services table");
  }
  if (config.spi_controller) {
    spi_controller_ =
        std::make_unique<SpiController>(firmware.Hardware(), firmware.PciExpress(), *config.spi_controller);
    if (config.spi_access != Arrival::Absent) spi_access_ = std::make_unique<SpiAccessModule>(*spi_controller_);
  }
  for (const ParallelFlashConfig& part : config.parallel_flash)
    parallel_flash_.push_back(std::make_unique<ParallelFlashPart>(firmware.Hardware(), part));
  for (const PlatformServicesConfig::Interface& interface : config.interfaces) {
    interfaces_.push_back(std::make_unique<OpaqueInterface>(interface.protocol, interface.contents));
    Require(interfaces_.back()->Install(firmware), "installing another module's interface");
  }
  if (config.pointer_registry != Arrival::Absent) registry_ = std::make_unique<PointerRegistry>();
  if (config.watched_interface != Arrival::Absent)
    watched_ = std::make_unique<OpaqueInterface>(WATCHED_PROTOCOL_GUID, kWatchedInterfaceContents);
  const PlatformServicesConfig::BootScript& script = config.boot_script;
  if (script.writer == Arrival::Later) Fail("the boot script's module arrives before or after the driver, not later");
  if (script.writer != Arrival::Absent) {
    if (!pcd_) Fail("the boot script's module needs the PCD database");
    boot_script_writer_ = std::make_unique<BootScriptWriter>(firmware, *pcd_, script.script_length, script.table_pages);
  }
  Require(ArriveAll(Arrival::BeforeDriver), "installing a module present before the driver");
}

std::string PlatformServices::ModuleName(EFI_HANDLE handle) const {
  if (handle == nullptr) return {};
  if (pcd_ && handle == pcd_->Handle()) return "PCD database";
  if (smm_ && handle == smm_->BaseHandle()) return "SMM IPL";
  if (handle == HandleOf(ModuleInterface::PointerRegistry)) return "pointer registry module";
  if (handle == HandleOf(ModuleInterface::WatchedInterface)) return "watched interface's provider";
  if (handle == HandleOf(ModuleInterface::SpiAccess)) return "SPI access module";
  for (const std::unique_ptr<OpaqueInterface>& interface : interfaces_)
    if (handle == interface->Handle()) return "another module";
  const std::vector<EFI_HANDLE>& signals = signals_->ReadyToLockHandles();
  if (std::find(signals.begin(), signals.end(), handle) != signals.end()) return "ready-to-lock signal";
  return {};
}

EFI_STATUS PlatformServices::DriverStarted() { return ArriveAll(Arrival::AfterDriver); }

EFI_STATUS PlatformServices::Arrive(ModuleInterface module) {
  if (config_.ArrivalOf(module) != Arrival::Later || HandleOf(module) != nullptr)
    Fail("an interface arrived that was not expected later");
  return Install(module);
}

EFI_HANDLE PlatformServices::HandleOf(ModuleInterface module) const {
  switch (module) {
    case ModuleInterface::PointerRegistry: return registry_ ? registry_->Handle() : nullptr;
    case ModuleInterface::WatchedInterface: return watched_ ? watched_->Handle() : nullptr;
    case ModuleInterface::SpiAccess: break;
  }
  return spi_access_ ? spi_access_->Handle() : nullptr;
}

EFI_STATUS PlatformServices::Install(ModuleInterface module) {
  switch (module) {
    case ModuleInterface::PointerRegistry: return registry_->Install(firmware_);
    case ModuleInterface::WatchedInterface: return watched_->Install(firmware_);
    case ModuleInterface::SpiAccess: break;
  }
  return spi_access_->Install(firmware_);
}

EFI_STATUS PlatformServices::ArriveAll(Arrival when) {
  if (config_.boot_script.writer == when) {
    EFI_STATUS status = boot_script_writer_->Record();
    if (EFI_ERROR(status)) return status;
  }
  for (ModuleInterface module :
       {ModuleInterface::PointerRegistry, ModuleInterface::WatchedInterface, ModuleInterface::SpiAccess}) {
    // The SPI access module needs a controller to serve.
    if (config_.ArrivalOf(module) != when || (module == ModuleInterface::SpiAccess && !spi_access_)) continue;
    EFI_STATUS status = Install(module);
    if (EFI_ERROR(status)) return status;
  }
  return EFI_SUCCESS;
}

}  // namespace sim
