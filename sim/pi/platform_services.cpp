/*
 * Builds the simulated platform around the driver from one configuration and controls when other
 * modules' interfaces appear. The constructor sets the clocks, publishes tables and creates the
 * services in order of dependency, then installs what must be present before the driver.
 * DriverStarted installs the next group, and Arrive brings in a single interface that was
 * configured to come later. Modules are created up front but installed only on arrival, so a null
 * handle marks one that has not arrived. Failures during construction abort the process, while
 * later arrivals return their status.
 */
#include "sim/pi/platform_services.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/protocols/shared_interfaces.h"
#include "sim/core/firmware.h"

namespace sim {

namespace {

// The watched interface's contents are its provider's; the driver never reads them.
const std::vector<uint8_t> kWatchedInterfaceContents(16, 0);

[[noreturn]] void SetUpFault(const char* what) {
  std::fprintf(stderr, "platform services: %s\n", what);
  std::abort();
}

// For construction steps only: a platform that is half built is of no use, so an error status ends
// the process with the step's name.
void Require(EFI_STATUS status, const char* what) {
  if (EFI_ERROR(status)) SetUpFault((std::string(what) + " failed").c_str());
}

// The order in which ArriveAll installs modules that arrive together. A module left out of this
// list would not be installed by ArriveAll.
constexpr ModuleInterface kModules[] = {ModuleInterface::PointerRegistry, ModuleInterface::WatchedInterface,
                                        ModuleInterface::SpiAccess,       ModuleInterface::Hash,
                                        ModuleInterface::SkuQuery,        ModuleInterface::SmmVariable};

}  // namespace

PlatformServices::PlatformServices(Firmware& firmware, const PlatformServicesConfig& config)
    : firmware_(firmware), config_(config) {
  firmware.Hardware().SetTscHz(config.tsc_hz);
  firmware.Pit().SetInputClockHz(config.pit_input_clock_hz);

  if (config.hob_list) {
    HobListBuilder builder;
    for (const PlatformServicesConfig::GuidHob& hob : *config.hob_list) builder.AddGuid(hob.name, hob.data);
    // Kept as a member so that the list lives on after the constructor has published it.
    hob_list_ = std::make_unique<HobList>(builder.Build());
    Require(hob_list_->Publish(firmware), "publishing the HOB list");
  }
  for (const PlatformServicesConfig::ConfigurationTable& table : config.configuration_tables) {
    tables_.push_back(table.contents);
    // InstallConfigurationTable stores the pointer it is given, so it must point into the copy
    // held in tables_, which outlives this constructor.
    Require(firmware.BootServices()->InstallConfigurationTable(&table.guid, tables_.back().data()),
            "installing a configuration table");
  }
  // True only when the board has a flash image and also gives the address of its device map.
  const bool map_published = config.flash && config.flash->map_address;
  if (config.pcd) {
    pcd_ = std::make_unique<PcdDatabase>();
    // Every build that carries the driver has the map's token; 0 says there is no table.
    pcd_->Define64(kFlashMapTokenSpace, kFlashMapAddressToken, map_published ? *config.flash->map_address : 0);
    // These follow the map's token, so a 64-bit token with the same space and number replaces the
    // map's address, and one of another type aborts in Define.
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
  // SMM comes before everything that takes a reference or pointer to it: communication, the lock
  // box, the signals and the SMM variable interface. A lock box configured without SMM is not
  // created.
  if (config.smm != SmmPresence::None) {
    smm_ = std::make_unique<Smm>(firmware, config.smm == SmmPresence::DriverInsideSmm);
    Require(smm_->Install(), "installing the SMM base protocol");
    communication_ = std::make_unique<SmmCommunication>(firmware, *smm_);
    Require(communication_->Install(), "installing the SMM communication protocol");
    if (config.lock_box != LockBoxPresence::Absent) {
      lock_box_ = std::make_unique<LockBoxService>(firmware, *smm_);
      Require(lock_box_->Register(), "registering the lock box service");
      // A lock box that is present but not answering is still registered; only its answering is
      // switched off.
      lock_box_->SetAnswering(config.lock_box == LockBoxPresence::Answering);
    }
  }
  // Created on every platform: without SMM it gets a null pointer and signals outside SMM only.
  signals_ = std::make_unique<PhaseSignals>(firmware, smm_.get());
  if (config.memory_space) {
    dxe_ = std::make_unique<DxeServices>(firmware, *config.memory_space);
    Require(dxe_->Install(), "installing the DXE services table");
  }
  if (config.spi_controller) {
    spi_controller_ =
        std::make_unique<SpiController>(firmware.Hardware(), firmware.PciExpress(), *config.spi_controller);
    // The access module works on the controller, so without a controller it is not created even
    // when configured, and ArriveAll passes over it.
    if (config.spi_access != Arrival::Absent) spi_access_ = std::make_unique<SpiAccessModule>(*spi_controller_);
  }
  for (const ParallelFlashConfig& part : config.parallel_flash)
    parallel_flash_.push_back(std::make_unique<ParallelFlashPart>(firmware.Hardware(), part));
  if (config.smbus_io_base) smbus_ = std::make_unique<SmbusController>(firmware.PciExpress(), *config.smbus_io_base);
  // These have no arrival time: they are installed at once, before any module that arrives ahead
  // of the driver.
  for (const PlatformServicesConfig::Interface& interface : config.interfaces) {
    interfaces_.push_back(std::make_unique<OpaqueInterface>(interface.protocol, interface.contents));
    Require(interfaces_.back()->Install(firmware), "installing another module's interface");
  }
  // From here on modules are only created, whatever their arrival time; ArriveAll and Arrive
  // install them.
  if (config.pointer_registry != Arrival::Absent) registry_ = std::make_unique<PointerRegistry>();
  if (config.watched_interface != Arrival::Absent)
    watched_ = std::make_unique<OpaqueInterface>(WATCHED_PROTOCOL_GUID, kWatchedInterfaceContents);
  if (config.hash != Arrival::Absent) hash_ = std::make_unique<HashService>();
  if (config.sku_query != Arrival::Absent) sku_ = std::make_unique<SkuQuery>(config.active_sku);
  if (config.smm_variable != Arrival::Absent) {
    if (smm_ == nullptr) SetUpFault("the SMM variable interface is installed in SMRAM, which the board lacks");
    smm_variable_ = std::make_unique<SmmVariable>(firmware);
  }
  const PlatformServicesConfig::BootScript& script = config.boot_script;
  // Arrive takes a ModuleInterface, and the boot script's writer is not one, so nothing could ever
  // trigger a later arrival.
  if (script.writer == Arrival::Later)
    SetUpFault("the boot script's module arrives before or after the driver, not later");
  if (script.writer != Arrival::Absent) {
    if (!pcd_) SetUpFault("the boot script's module needs the PCD database");
    boot_script_writer_ = std::make_unique<BootScriptWriter>(firmware, *pcd_, script.script_length, script.table_pages);
  }
  if (config.hii) {
    hii_ = std::make_unique<HiiDatabase>();
    Require(hii_->Install(firmware), "installing the HII database");
  }
  // Comes last because installing uses the objects created above.
  Require(ArriveAll(Arrival::BeforeDriver), "installing a module present before the driver");
}

// Finds a handle's owner by comparing it with the handles the services hold now; a handle nobody
// here claims gives an empty string.
std::string PlatformServices::ModuleName(EFI_HANDLE handle) const {
  // HandleOf gives null for an absent module, so without this test a null handle would be taken
  // for the first such module.
  if (handle == nullptr) return {};
  if (pcd_ && handle == pcd_->Handle()) return "PCD database";
  if (smm_ && handle == smm_->BaseHandle()) return "SMM IPL";
  if (handle == HandleOf(ModuleInterface::PointerRegistry)) return "pointer registry module";
  if (handle == HandleOf(ModuleInterface::WatchedInterface)) return "watched interface's provider";
  if (handle == HandleOf(ModuleInterface::SpiAccess)) return "SPI access module";
  if (handle == HandleOf(ModuleInterface::Hash)) return "hash protocol's provider";
  if (handle == HandleOf(ModuleInterface::SkuQuery)) return "SKU module";
  if (hii_ && handle == hii_->Handle()) return "HII database";
  for (const std::unique_ptr<OpaqueInterface>& interface : interfaces_)
    if (handle == interface->Handle()) return "another module";
  // The signal may have been given more than once, each time on a new handle, so the whole list is
  // searched.
  const std::vector<EFI_HANDLE>& signals = signals_->ReadyToLockHandles();
  if (std::find(signals.begin(), signals.end(), handle) != signals.end()) return "ready-to-lock signal";
  return {};
}

EFI_STATUS PlatformServices::DriverStarted() { return ArriveAll(Arrival::AfterDriver); }

EFI_STATUS PlatformServices::Arrive(ModuleInterface module) {
  // Only a module configured as Later may come this way, and only once: after a successful install
  // its handle is no longer null.
  if (config_.ArrivalOf(module) != Arrival::Later || HandleOf(module) != nullptr)
    SetUpFault("an interface arrived that was not expected later");
  return Install(module);
}

// Null for a module that is not configured. The last enumerator is handled after the switch, so an
// enumerator added without a case would be answered as the SMM variable interface.
EFI_HANDLE PlatformServices::HandleOf(ModuleInterface module) const {
  switch (module) {
    case ModuleInterface::PointerRegistry: return registry_ ? registry_->Handle() : nullptr;
    case ModuleInterface::WatchedInterface: return watched_ ? watched_->Handle() : nullptr;
    case ModuleInterface::SpiAccess: return spi_access_ ? spi_access_->Handle() : nullptr;
    case ModuleInterface::Hash: return hash_ ? hash_->Handle() : nullptr;
    case ModuleInterface::SkuQuery: return sku_ ? sku_->Handle() : nullptr;
    case ModuleInterface::SmmVariable: break;
  }
  return smm_variable_ ? smm_variable_->Handle() : nullptr;
}

// The hash and SKU interfaces go where the driver looks for them: into SMM when it runs inside
// SMM, otherwise through the firmware. The SMM variable interface goes into SMM either way, and
// the other three never do. smm_ is set whenever driver_in_smm is true, because the constructor
// creates it for any presence but None.
EFI_STATUS PlatformServices::Install(ModuleInterface module) {
  const bool driver_in_smm = config_.smm == SmmPresence::DriverInsideSmm;
  switch (module) {
    case ModuleInterface::PointerRegistry: return registry_->Install(firmware_);
    case ModuleInterface::WatchedInterface: return watched_->Install(firmware_);
    case ModuleInterface::SpiAccess: return spi_access_->Install(firmware_);
    case ModuleInterface::Hash: return driver_in_smm ? hash_->InstallInSmm(*smm_) : hash_->Install(firmware_);
    case ModuleInterface::SkuQuery: return driver_in_smm ? sku_->InstallInSmm(*smm_) : sku_->Install(firmware_);
    case ModuleInterface::SmmVariable: break;
  }
  return smm_variable_->Install(*smm_);
}

// Installs everything due at one moment and stops at the first failure, leaving earlier installs
// in place. With the hash set to BeforeDriver and the SKU query to AfterDriver, the constructor's
// call installs only the hash and DriverStarted's only the SKU query.
EFI_STATUS PlatformServices::ArriveAll(Arrival when) {
  // The boot script is recorded before any module of the same moment is installed. The writer
  // exists here, since the constructor creates it for each arrival it accepts other than Absent.
  if (config_.boot_script.writer == when) {
    EFI_STATUS status = boot_script_writer_->Record();
    if (EFI_ERROR(status)) return status;
  }
  for (ModuleInterface module : kModules) {
    // The SPI access module needs a controller to serve.
    if (config_.ArrivalOf(module) != when || (module == ModuleInterface::SpiAccess && !spi_access_)) continue;
    EFI_STATUS status = Install(module);
    if (EFI_ERROR(status)) return status;
  }
  return EFI_SUCCESS;
}

}  // namespace sim
