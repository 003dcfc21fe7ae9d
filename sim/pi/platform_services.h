// What a board gives the firmware beyond UEFI itself: the PI services (HOB list, configuration
// tables, the PCD database, SMM with its communication protocol and the lock box service, the
// DXE services table, the ready-to-lock and runtime-phase signals), the other firmware modules
// the driver meets (the runtime pointer registry, the watched interface, the SPI access module,
// the hash protocol, the SKU interface, the SMM variable interface, the module recording the S3
// boot script, the HII database with its string protocol), the flash image in memory, the flash
// and SMBus hardware and the PC hardware's rates. A board file fills a PlatformServicesConfig;
// PlatformServices builds the models and owns them. The modules whose interfaces may arrive
// after the driver have one row each in PlatformServices::kModules, which says all there is to
// say about them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared_values.h"
#include "sim/hardware/flash_image_memory.h"
#include "sim/hardware/parallel_flash_part.h"
#include "sim/hardware/pit8254.h"
#include "sim/hardware/smbus_controller.h"
#include "sim/hardware/spi_controller.h"
#include "sim/modules/boot_script_writer.h"
#include "sim/modules/hash_service.h"
#include "sim/modules/hii_database.h"
#include "sim/modules/opaque_interface.h"
#include "sim/modules/pointer_registry.h"
#include "sim/modules/sku_query.h"
#include "sim/modules/spi_access.h"
#include "sim/pi/dxe_services.h"
#include "sim/pi/hob_list_builder.h"
#include "sim/pi/lock_box_service.h"
#include "sim/pi/pcd_database.h"
#include "sim/pi/phase_signals.h"
#include "sim/pi/smm.h"
#include "sim/pi/smm_communication.h"
#include "sim/pi/smm_variable.h"

namespace sim {

// When another module arrives: never, before the driver starts, as soon as the driver's entry
// point has returned (DriverStarted), or later, at a moment the scenario chooses (Arrive).
enum class Arrival { Absent, BeforeDriver, AfterDriver, Later };

// The interfaces of other modules that may arrive after the driver, each with its row in
// PlatformServices::kModules, in this order.
enum class ModuleInterface { PointerRegistry, WatchedInterface, SpiAccess, Hash, SkuQuery, SmmVariable };

enum class SmmPresence { None, DriverOutsideSmm, DriverInsideSmm };

// Where the platform's build publishes the flash device map's address: a 64-bit value.
inline constexpr const EFI_GUID& kFlashMapTokenSpace = *shared_values::FlashMapAddress.space;
inline constexpr UINTN kFlashMapAddressToken = shared_values::FlashMapAddress.number;
// Behind the SMM communication protocol: no lock box service, one that answers, or one that
// takes every request and leaves it untouched.
enum class LockBoxPresence { Absent, Answering, Silent };

struct PlatformServicesConfig {
  struct GuidHob {
    EFI_GUID name;
    std::vector<uint8_t> data;
  };
  struct ConfigurationTable {
    EFI_GUID guid;
    std::vector<uint8_t> contents;
  };
  // The module that records the S3 boot script, unless `writer` is absent: `script_length`
  // bytes in a table of `table_pages` pages. It finds or publishes the DXE-side record through
  // the record's token, which `pcd` must then hold; it never arrives Later.
  struct BootScript {
    Arrival writer = Arrival::Absent;
    UINT32 script_length = 0;
    UINT16 table_pages = 1;
  };
  struct PcdToken {
    EFI_GUID space;
    UINTN token;
    PcdDatabase::Type type;
    std::vector<uint8_t> value;
    UINTN max_size = 0;  // pointer tokens: the most their buffer holds
  };
  struct Interface {
    EFI_GUID protocol;
    std::vector<uint8_t> contents;
  };
  struct Flash {
    uint64_t base;  // where the image's first byte appears in memory
    std::vector<uint8_t> image;
    // The flash device map's address, published in the PCD database (which the board must
    // have); none: the database names no table.
    std::optional<uint64_t> map_address;
  };

  // No list at all, or a list that begins with the hand-off HOB and holds these GUID HOBs.
  std::optional<std::vector<GuidHob>> hob_list;
  std::vector<ConfigurationTable> configuration_tables;
  // No PCD protocol at all, or one with these tokens and the flash device map's address.
  std::optional<std::vector<PcdToken>> pcd;
  // Interfaces other modules installed before the driver, each on a handle of its own: a shared
  // interface another module created first, say.
  std::vector<Interface> interfaces;
  // With SMM come the communication protocol and, unless absent, the lock box service.
  SmmPresence smm = SmmPresence::None;
  LockBoxPresence lock_box = LockBoxPresence::Answering;
  // No DXE services table at all, or one serving this memory space map.
  std::optional<MemorySpaceMap> memory_space;
  // Nothing at PCI Express 0/31/5, or this controller with its parts.
  std::optional<SpiControllerConfig> spi_controller;
  std::vector<ParallelFlashConfig> parallel_flash;
  Arrival pointer_registry = Arrival::Absent;
  Arrival watched_interface = Arrival::Absent;
  // The SPI access module over the controller's parts (absent without a controller).
  Arrival spi_access = Arrival::Absent;
  std::optional<Flash> flash;
  // The hash protocol and the SKU interface are installed in the database the driver looks in:
  // SMRAM's when it runs inside SMM, the boot services' otherwise. The SMM variable interface
  // is installed in SMRAM's, which the board must have.
  Arrival hash = Arrival::Absent;
  Arrival sku_query = Arrival::Absent;
  UINTN active_sku = 0;
  Arrival smm_variable = Arrival::Absent;
  // The HII database with its string protocol, there before the driver, in the boot services'
  // database: every UEFI firmware that shows a setup or boot menu has one.
  bool hii = true;
  // The SMBus controller at 0/31/4 decoding this I/O base; none: no function answers there.
  std::optional<uint16_t> smbus_io_base;
  BootScript boot_script;
  uint64_t tsc_hz = 2'500'000'000;
  uint64_t pit_input_clock_hz = Pit8254::kInputClockHz;  // 0: the 8254's clock is gated off

  // Where the module's row says this configuration keeps when it arrives.
  Arrival& ArrivalOf(ModuleInterface module);
  Arrival ArrivalOf(ModuleInterface module) const;
};

class PlatformServices;

// Another module whose interface may arrive after the driver: what it is called, where the
// board says when it arrives, and how the platform builds its model, installs it and finds the
// handle it is on.
struct PlatformModule {
  ModuleInterface id;
  std::string_view name;  // in board files and reports: "pointer_registry"
  std::string_view role;  // what its handle stands for in the handle database: "pointer registry module"
  Arrival PlatformServicesConfig::*arrival;
  // [platform] has it "present" or "absent", and an [[event]] installs it when it comes later.
  bool scripted;
  // Builds the model of a module that arrives at all.
  void (*build)(PlatformServices& platform);
  // Installs the model on a new handle of the database it belongs in.
  EFI_STATUS (*install)(PlatformServices& platform);
  EFI_HANDLE (*handle)(const PlatformServices& platform);  // null while it is not installed
};

class PlatformServices {
 public:
  static const PlatformModule kModules[];  // one row per module interface, below the class
  static const PlatformModule& ModuleRow(ModuleInterface module);

  // Sets up all that is there before the driver starts.
  PlatformServices(Firmware& firmware, const PlatformServicesConfig& config);
  // Brings in everything that arrives after the driver's entry point has returned.
  [[nodiscard]] EFI_STATUS DriverStarted();
  // Brings in one interface at the moment a scenario chooses; it must be configured to arrive
  // Later and not be there yet.
  [[nodiscard]] EFI_STATUS Arrive(ModuleInterface module);
  // The handle that carries the interface; null while it is not installed.
  EFI_HANDLE HandleOf(ModuleInterface module) const;

  const PlatformServicesConfig& Config() const { return config_; }
  // The module a handle of the platform's stands for ("PCD database"), or empty.
  std::string ModuleName(EFI_HANDLE handle) const;

  // The models, null for what the platform lacks.
  const HobList* Hobs() const { return hob_list_.get(); }
  PcdDatabase* Pcd() const { return pcd_.get(); }
  Smm* SmmModel() const { return smm_.get(); }
  LockBoxService* LockBoxes() const { return lock_box_.get(); }
  BootScriptWriter* BootScriptModule() const { return boot_script_writer_.get(); }
  PointerRegistry* Registry() const { return registry_.get(); }
  OpaqueInterface* WatchedInterface() const { return watched_.get(); }
  DxeServices* Dxe() const { return dxe_.get(); }
  SpiController* Spi() const { return spi_controller_.get(); }
  SpiAccessModule* SpiAccess() const { return spi_access_.get(); }
  ParallelFlashPart& ParallelFlash(size_t index) const { return *parallel_flash_[index]; }
  FlashImageMemory* Flash() const { return flash_.get(); }
  HashService* Hash() const { return hash_.get(); }
  SkuQuery* Sku() const { return sku_.get(); }
  SmmVariable* SmmVariables() const { return smm_variable_.get(); }
  SmbusController* Smbus() const { return smbus_.get(); }
  HiiDatabase* Hii() const { return hii_.get(); }
  // The platform's ready-to-lock and runtime-phase signals, with or without SMM.
  PhaseSignals& Signals() { return *signals_; }

 private:
  // The watched interface's contents are its provider's; the driver never reads them.
  static constexpr size_t kWatchedInterfaceBytes = 16;

  template <class Model>
  static EFI_HANDLE InstalledHandle(const std::unique_ptr<Model>& model) {
    return model ? model->Handle() : nullptr;
  }

  // The phases of the set-up, in the order the PI phase and the modules dispatched before the
  // driver set things up: handles and configuration tables are numbered and listed in it.
  void BuildPiServices();     // HOB list, configuration tables, PCD database
  void BuildSmm();            // base and communication protocols, lock box service, phase signals
  void BuildFlashHardware();  // DXE memory space, SPI controller, parallel parts, flash image, SMBus
  void BuildModules();        // other modules' interfaces, the rows' models, boot script writer, HII

  bool DriverInSmm() const { return config_.smm == SmmPresence::DriverInsideSmm; }
  // SMRAM's database when the driver runs inside SMM, the boot services' otherwise.
  template <class Model>
  [[nodiscard]] EFI_STATUS InstallWhereTheDriverLooks(Model& model) {
    return DriverInSmm() ? model.InstallInSmm(*smm_) : model.Install(firmware_);
  }
  // A module installed in SMRAM needs SMM: a board without it is a mistake.
  void RequireSmram(const char* module) const;
  [[nodiscard]] EFI_STATUS ArriveAll(Arrival when);

  Firmware& firmware_;
  const PlatformServicesConfig config_;
  std::unique_ptr<HobList> hob_list_;
  std::vector<std::vector<uint8_t>> tables_;
  std::unique_ptr<PcdDatabase> pcd_;
  std::unique_ptr<Smm> smm_;
  std::unique_ptr<SmmCommunication> communication_;
  std::unique_ptr<LockBoxService> lock_box_;
  std::unique_ptr<PhaseSignals> signals_;
  std::unique_ptr<BootScriptWriter> boot_script_writer_;
  std::unique_ptr<PointerRegistry> registry_;
  std::unique_ptr<OpaqueInterface> watched_;
  std::vector<std::unique_ptr<OpaqueInterface>> interfaces_;
  std::unique_ptr<DxeServices> dxe_;
  std::unique_ptr<SpiController> spi_controller_;
  std::unique_ptr<SpiAccessModule> spi_access_;
  std::vector<std::unique_ptr<ParallelFlashPart>> parallel_flash_;
  std::unique_ptr<FlashImageMemory> flash_;
  std::unique_ptr<HashService> hash_;
  std::unique_ptr<SkuQuery> sku_;
  std::unique_ptr<SmmVariable> smm_variable_;
  std::unique_ptr<SmbusController> smbus_;
  std::unique_ptr<HiiDatabase> hii_;
};

// In ModuleInterface's order; the rows' models are built, and those there before the driver
// installed, in this order.
inline constexpr PlatformModule PlatformServices::kModules[] = {
    {.id = ModuleInterface::PointerRegistry,
     .name = "pointer_registry",
     .role = "pointer registry module",
     .arrival = &PlatformServicesConfig::pointer_registry,
     .scripted = true,
     .build = [](PlatformServices& p) { p.registry_ = std::make_unique<PointerRegistry>(); },
     .install = [](PlatformServices& p) { return p.registry_->Install(p.firmware_); },
     .handle = [](const PlatformServices& p) { return InstalledHandle(p.registry_); }},
    {.id = ModuleInterface::WatchedInterface,
     .name = "watched_interface",
     .role = "watched interface's provider",
     .arrival = &PlatformServicesConfig::watched_interface,
     .scripted = true,
     .build =
         [](PlatformServices& p) {
           p.watched_ = std::make_unique<OpaqueInterface>(shared_values::WatchedProtocolGuid,
                                                          std::vector<uint8_t>(kWatchedInterfaceBytes, 0));
         },
     .install = [](PlatformServices& p) { return p.watched_->Install(p.firmware_); },
     .handle = [](const PlatformServices& p) { return InstalledHandle(p.watched_); }},
    // It serves the parts behind the SPI controller: without one it never arrives.
    {.id = ModuleInterface::SpiAccess,
     .name = "spi_access",
     .role = "SPI access module",
     .arrival = &PlatformServicesConfig::spi_access,
     .scripted = false,
     .build =
         [](PlatformServices& p) {
           if (p.spi_controller_) p.spi_access_ = std::make_unique<SpiAccessModule>(*p.spi_controller_);
         },
     .install = [](PlatformServices& p) { return p.spi_access_ ? p.spi_access_->Install(p.firmware_) : EFI_SUCCESS; },
     .handle = [](const PlatformServices& p) { return InstalledHandle(p.spi_access_); }},
    {.id = ModuleInterface::Hash,
     .name = "hash_protocol",
     .role = "hash protocol's provider",
     .arrival = &PlatformServicesConfig::hash,
     .scripted = false,
     .build = [](PlatformServices& p) { p.hash_ = std::make_unique<HashService>(); },
     .install = [](PlatformServices& p) { return p.InstallWhereTheDriverLooks(*p.hash_); },
     .handle = [](const PlatformServices& p) { return InstalledHandle(p.hash_); }},
    {.id = ModuleInterface::SkuQuery,
     .name = "sku_query",
     .role = "SKU module",
     .arrival = &PlatformServicesConfig::sku_query,
     .scripted = false,
     .build = [](PlatformServices& p) { p.sku_ = std::make_unique<SkuQuery>(p.config_.active_sku); },
     .install = [](PlatformServices& p) { return p.InstallWhereTheDriverLooks(*p.sku_); },
     .handle = [](const PlatformServices& p) { return InstalledHandle(p.sku_); }},
    {.id = ModuleInterface::SmmVariable,
     .name = "smm_variable",
     .role = "SMM variable driver",
     .arrival = &PlatformServicesConfig::smm_variable,
     .scripted = false,
     .build =
         [](PlatformServices& p) {
           p.RequireSmram("the SMM variable interface");
           p.smm_variable_ = std::make_unique<SmmVariable>(p.firmware_);
         },
     .install = [](PlatformServices& p) { return p.smm_variable_->Install(*p.smm_); },
     .handle = [](const PlatformServices& p) { return InstalledHandle(p.smm_variable_); }},
};

}  // namespace sim
