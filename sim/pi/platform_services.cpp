#include "sim/pi/platform_services.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/protocols/shared_interfaces.h"
#include "sim/core/firmware.h"

namespace sim {

namespace {

// The watched interface's contents are its provider's; the driver never reads them.
const std::vector<uint8_t> kWatchedInterfaceContents(16, 0);

// Where the platform's build publishes the flash device map's address: a 64-bit value.
constexpr EFI_GUID kFlashMapTokenSpace = {0xC51F1883, 0xDF00, 0x4F6A, {0x08, 0xA0, 0x36, 0x9F, 0x60, 0x98, 0xFD, 0xAF}};
constexpr UINTN kFlashMapAddressToken = 0x30000017;

[[noreturn]] void SetUpFault(const char* what) {
  std::fprintf(stderr, "platform services: %s\n", what);
  std::abort();
}

void Require(EFI_STATUS status, const char* what) {
  if (EFI_ERROR(status)) SetUpFault((std::string(what) + " failed").c_str());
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
  const bool map_published = config.flash && config.flash->map_address;
  if (config.pcd) {
    pcd_ = std::make_unique<PcdDatabase>();
    // Every build that carries the driver has the map's token; 0 says there is no table.
    pcd_->Define64(kFlashMapTokenSpace, kFlashMapAddressToken, map_published ? *config.flash->map_address : 0);
    for (const PlatformServicesConfig::PcdToken& token : *config.pcd) {
      if (token.type == PcdDatabase::Type::Pointer) {
        pcd_->DefinePointer(token.space, token.token, token.value, token.max_size);
      } else {
        pcd_->Define(token.space, token.token, token.type, token.value);
      }
    }
    Require(pcd_->Install(firmware), "installing the PCD protocol");
  } else if (map_published) {
    SetUpFault("the flash device map's address is published in the PCD database, which the board lacks");
  }
  if (config.flash) flash_ = std::make_unique<FlashImageMemory>(config.flash->base, config.flash->image);
  if (config.smm != SmmPresence::None) {
    smm_ = std::make_unique<Smm>(firmware, config.smm == SmmPresence::DriverInsideSmm);
    Require(smm_->Install(), "installing the SMM base protocol");
  }
  if (config.pointer_registry != Arrival::Absent) registry_ = std::make_unique<PointerRegistry>();
  if (config.watched_interface != Arrival::Absent)
    watched_ = std::make_unique<OpaqueInterface>(WATCHED_PROTOCOL_GUID, kWatchedInterfaceContents);
  if (config.hash != Arrival::Absent) hash_ = std::make_unique<HashService>();
  if (config.sku_query != Arrival::Absent) sku_ = std::make_unique<SkuQuery>(config.active_sku);
  if (config.smm_variable != Arrival::Absent) {
    if (smm_ == nullptr) SetUpFault("the SMM variable interface is installed in SMRAM, which the board lacks");
    smm_variable_ = std::make_unique<SmmVariable>(firmware);
  }
  if (config.smbus_io_base) smbus_ = std::make_unique<SmbusController>(firmware.PciExpress(), *config.smbus_io_base);
  Require(Arrive(Arrival::BeforeDriver), "installing a module present before the driver");
}

EFI_STATUS PlatformServices::DriverStarted() { return Arrive(Arrival::AfterDriver); }

EFI_STATUS PlatformServices::Arrive(Arrival when) {
  const bool driver_in_smm = config_.smm == SmmPresence::DriverInsideSmm;
  EFI_STATUS status = EFI_SUCCESS;
  auto arrive = [&](Arrival arrival, auto install) {
    if (arrival == when && !EFI_ERROR(status)) status = install();
  };
  arrive(config_.pointer_registry, [&] { return registry_->Install(firmware_); });
  arrive(config_.watched_interface, [&] { return watched_->Install(firmware_); });
  arrive(config_.hash, [&] { return driver_in_smm ? hash_->InstallInSmm(*smm_) : hash_->Install(firmware_); });
  arrive(config_.sku_query, [&] { return driver_in_smm ? sku_->InstallInSmm(*smm_) : sku_->Install(firmware_); });
  arrive(config_.smm_variable, [&] { return smm_variable_->Install(*smm_); });
  return status;
}

}  // namespace sim
