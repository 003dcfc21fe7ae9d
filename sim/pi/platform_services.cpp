#include "sim/pi/platform_services.h"

#include <cstdio>
#include <cstdlib>

#include "platform/boot_script.h"
#include "platform/protocols/shared_interfaces.h"
#include "sim/core/firmware.h"

namespace sim {

namespace {

// The watched interface's contents are its provider's; the driver never reads them.
const std::vector<uint8_t> kWatchedInterfaceContents(16, 0);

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
  if (config.pcd || config.boot_script) {
    pcd_ = std::make_unique<PcdDatabase>();
    for (const PlatformServicesConfig::PcdToken& token :
         config.pcd.value_or(std::vector<PlatformServicesConfig::PcdToken>{})) {
      if (token.type == PcdDatabase::Type::Pointer) {
        pcd_->DefinePointer(token.space, token.token, token.value, token.max_size);
      } else {
        pcd_->Define(token.space, token.token, token.type, token.value);
      }
    }
    if (config.boot_script) {
      pcd_->Define64(BOOT_SCRIPT_TOKEN_SPACE_GUID, BOOT_SCRIPT_RECORD_TOKEN, 0);
      pcd_->Define64(BOOT_SCRIPT_TOKEN_SPACE_GUID, SMM_BOOT_SCRIPT_RECORD_TOKEN, 0);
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
  if (config.boot_script && config.boot_script->writer != Arrival::Absent)
    boot_script_writer_ = std::make_unique<BootScriptWriter>(firmware, *pcd_, config.boot_script->script_length,
                                                             config.boot_script->table_pages);
  if (config.pointer_registry != Arrival::Absent) registry_ = std::make_unique<PointerRegistry>();
  if (config.watched_interface != Arrival::Absent)
    watched_ = std::make_unique<OpaqueInterface>(WATCHED_PROTOCOL_GUID, kWatchedInterfaceContents);
  Require(Arrive(Arrival::BeforeDriver), "installing a module present before the driver");
}

EFI_STATUS PlatformServices::DriverStarted() { return Arrive(Arrival::AfterDriver); }

EFI_STATUS PlatformServices::Arrive(Arrival when) {
  if (config_.boot_script && config_.boot_script->writer == when) {
    EFI_STATUS status = boot_script_writer_->Record();
    if (EFI_ERROR(status)) return status;
  }
  if (config_.pointer_registry == when) {
    EFI_STATUS status = registry_->Install(firmware_);
    if (EFI_ERROR(status)) return status;
  }
  if (config_.watched_interface == when) return watched_->Install(firmware_);
  return EFI_SUCCESS;
}

}  // namespace sim
