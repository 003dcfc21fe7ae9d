#include "sim/pi/platform_services.h"

#include <algorithm>
#include <string>

#include "sim/core/firmware.h"
#include "sim/core/set_up_error.h"

namespace sim {

namespace {

[[noreturn]] void SetUpMistake(const std::string& what) { throw SetUpError("platform services: " + what); }

void Require(EFI_STATUS status, const char* what) { RequireSetUp(status, std::string("platform services: ") + what); }

// ModuleRow finds a row at its interface's place.
constexpr bool RowsInInterfaceOrder() {
  for (size_t i = 0; i < std::size(PlatformServices::kModules); ++i)
    if (static_cast<size_t>(PlatformServices::kModules[i].id) != i) return false;
  return true;
}
static_assert(RowsInInterfaceOrder());

}  // namespace

Arrival& PlatformServicesConfig::ArrivalOf(ModuleInterface module) {
  return this->*PlatformServices::ModuleRow(module).arrival;
}

Arrival PlatformServicesConfig::ArrivalOf(ModuleInterface module) const {
  return this->*PlatformServices::ModuleRow(module).arrival;
}

const PlatformModule& PlatformServices::ModuleRow(ModuleInterface module) {
  return kModules[static_cast<size_t>(module)];
}

PlatformServices::PlatformServices(Firmware& firmware, const PlatformServicesConfig& config)
    : firmware_(firmware), config_(config) {
  firmware.Hardware().SetTscHz(config.tsc_hz);
  firmware.Pit().SetInputClockHz(config.pit_input_clock_hz);
  BuildPiServices();
  BuildSmm();
  BuildFlashHardware();
  BuildModules();
  Require(ArriveAll(Arrival::BeforeDriver), "installing a module present before the driver");
}

void PlatformServices::BuildPiServices() {
  if (config_.hob_list) {
    HobListBuilder builder;
    for (const PlatformServicesConfig::GuidHob& hob : *config_.hob_list) builder.AddGuid(hob.name, hob.data);
    hob_list_ = std::make_unique<HobList>(builder.Build());
    Require(hob_list_->Publish(firmware_), "publishing the HOB list");
  }
  for (const PlatformServicesConfig::ConfigurationTable& table : config_.configuration_tables) {
    tables_.push_back(table.contents);
    Require(firmware_.BootServices()->InstallConfigurationTable(&table.guid, tables_.back().data()),
            "installing a configuration table");
  }
  const bool map_published = config_.flash && config_.flash->map_address;
  if (!config_.pcd) {
    if (map_published)
      SetUpMistake("the flash device map's address is published in the PCD database, which the board lacks");
    return;
  }
  pcd_ = std::make_unique<PcdDatabase>();
  // Every build that carries the driver has the map's token; 0 says there is no table.
  pcd_->Define64(kFlashMapTokenSpace, kFlashMapAddressToken, map_published ? *config_.flash->map_address : 0);
  for (const PlatformServicesConfig::PcdToken& token : *config_.pcd) {
    if (token.type == PcdDatabase::Type::Pointer) {
      pcd_->DefinePointer(token.space, token.token, token.value, token.max_size);
    } else {
      pcd_->Define(token.space, token.token, token.type, token.value);
    }
  }
  Require(pcd_->Install(firmware_), "installing the PCD protocol");
}

void PlatformServices::BuildSmm() {
  if (config_.smm != SmmPresence::None) {
    smm_ = std::make_unique<Smm>(firmware_);
    Require(smm_->Install(), "installing the SMM base protocol");
    communication_ = std::make_unique<SmmCommunication>(firmware_, *smm_);
    Require(communication_->Install(), "installing the SMM communication protocol");
    if (config_.lock_box != LockBoxPresence::Absent) {
      lock_box_ = std::make_unique<LockBoxService>(firmware_, *smm_);
      Require(lock_box_->Register(), "registering the lock box service");
      lock_box_->SetAnswering(config_.lock_box == LockBoxPresence::Answering);
    }
  }
  signals_ = std::make_unique<PhaseSignals>(firmware_, smm_.get());
}

void PlatformServices::BuildFlashHardware() {
  if (config_.memory_space) {
    dxe_ = std::make_unique<DxeServices>(firmware_, *config_.memory_space);
    Require(dxe_->Install(), "installing the DXE services table");
  }
  if (config_.spi_controller)
    spi_controller_ =
        std::make_unique<SpiController>(firmware_.Hardware(), firmware_.PciExpress(), *config_.spi_controller);
  for (const ParallelFlashConfig& part : config_.parallel_flash)
    parallel_flash_.push_back(std::make_unique<ParallelFlashPart>(firmware_.Hardware(), part));
  if (config_.flash) flash_ = std::make_unique<FlashImageMemory>(config_.flash->base, config_.flash->image);
  if (config_.smbus_io_base) smbus_ = std::make_unique<SmbusController>(firmware_.PciExpress(), *config_.smbus_io_base);
}

void PlatformServices::BuildModules() {
  for (const PlatformServicesConfig::Interface& interface : config_.interfaces) {
    interfaces_.push_back(std::make_unique<OpaqueInterface>(interface.protocol, interface.contents));
    Require(interfaces_.back()->Install(firmware_), "installing another module's interface");
  }
  for (const PlatformModule& module : kModules)
    if (config_.*module.arrival != Arrival::Absent) module.build(*this);
  const PlatformServicesConfig::BootScript& script = config_.boot_script;
  if (script.writer == Arrival::Later)
    SetUpMistake("the boot script's module arrives before or after the driver, not later");
  if (script.writer != Arrival::Absent) {
    if (!pcd_) SetUpMistake("the boot script's module needs the PCD database");
    boot_script_writer_ =
        std::make_unique<BootScriptWriter>(firmware_, *pcd_, script.script_length, script.table_pages);
  }
  if (config_.hii) {
    hii_ = std::make_unique<HiiDatabase>();
    Require(hii_->Install(firmware_), "installing the HII database");
  }
}

void PlatformServices::RequireSmram(const char* module) const {
  if (smm_ == nullptr) SetUpMistake(std::string(module) + " is installed in SMRAM, which the board lacks");
}

std::string PlatformServices::ModuleName(EFI_HANDLE handle) const {
  if (handle == nullptr) return {};
  if (pcd_ && handle == pcd_->Handle()) return "PCD database";
  if (smm_ && handle == smm_->BaseHandle()) return "SMM IPL";
  for (const PlatformModule& module : kModules)
    if (handle == module.handle(*this)) return std::string(module.role);
  if (hii_ && handle == hii_->Handle()) return "HII database";
  for (const std::unique_ptr<OpaqueInterface>& interface : interfaces_)
    if (handle == interface->Handle()) return "another module";
  const std::vector<EFI_HANDLE>& signals = signals_->ReadyToLockHandles();
  if (std::find(signals.begin(), signals.end(), handle) != signals.end()) return "ready-to-lock signal";
  return {};
}

EFI_STATUS PlatformServices::DriverStarted() { return ArriveAll(Arrival::AfterDriver); }

EFI_STATUS PlatformServices::Arrive(ModuleInterface module) {
  if (config_.ArrivalOf(module) != Arrival::Later || HandleOf(module) != nullptr)
    SetUpMistake("an interface arrived that was not expected later");
  return ModuleRow(module).install(*this);
}

EFI_HANDLE PlatformServices::HandleOf(ModuleInterface module) const { return ModuleRow(module).handle(*this); }

EFI_STATUS PlatformServices::ArriveAll(Arrival when) {
  if (config_.boot_script.writer == when) {
    EFI_STATUS status = boot_script_writer_->Record();
    if (EFI_ERROR(status)) return status;
  }
  for (const PlatformModule& module : kModules) {
    if (config_.*module.arrival != when) continue;
    EFI_STATUS status = module.install(*this);
    if (EFI_ERROR(status)) return status;
  }
  return EFI_SUCCESS;
}

}  // namespace sim
