// What a board gives the firmware beyond UEFI itself: the PI services (HOB list, configuration
// tables, the PCD database, SMM), the other firmware modules the driver meets (the runtime
// pointer registry, the watched interface, the hash protocol, the SKU interface, the SMM
// variable interface), the flash image in memory, the SMBus controller and the PC hardware's
// rates. A board file fills a PlatformServicesConfig; PlatformServices builds the models and
// owns them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "sim/hardware/flash_image_memory.h"
#include "sim/hardware/pit8254.h"
#include "sim/hardware/smbus_controller.h"
#include "sim/modules/hash_service.h"
#include "sim/modules/opaque_interface.h"
#include "sim/modules/pointer_registry.h"
#include "sim/modules/sku_query.h"
#include "sim/pi/hob_list_builder.h"
#include "sim/pi/pcd_database.h"
#include "sim/pi/smm.h"
#include "sim/pi/smm_variable.h"

namespace sim {

// When another module's interface appears: never, before the driver starts, or after its entry
// point has returned.
enum class Arrival { Absent, BeforeDriver, AfterDriver };

enum class SmmPresence { None, DriverOutsideSmm, DriverInsideSmm };

struct PlatformServicesConfig {
  struct GuidHob {
    EFI_GUID name;
    std::vector<uint8_t> data;
  };
  struct ConfigurationTable {
    EFI_GUID guid;
    std::vector<uint8_t> contents;
  };
  struct PcdToken {
    EFI_GUID space;
    UINTN token;
    PcdDatabase::Type type;
    std::vector<uint8_t> value;
    UINTN max_size = 0;  // pointer tokens: the most their buffer holds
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
  SmmPresence smm = SmmPresence::None;
  Arrival pointer_registry = Arrival::Absent;
  Arrival watched_interface = Arrival::Absent;
  std::optional<Flash> flash;
  // The hash protocol and the SKU interface are installed in the database the driver looks in:
  // SMRAM's when it runs inside SMM, the boot services' otherwise. The SMM variable interface
  // is installed in SMRAM's, which the board must have.
  Arrival hash = Arrival::Absent;
  Arrival sku_query = Arrival::Absent;
  UINTN active_sku = 0;
  Arrival smm_variable = Arrival::Absent;
  // The SMBus controller at 0/31/4 decoding this I/O base; none: no function answers there.
  std::optional<uint16_t> smbus_io_base;
  uint64_t tsc_hz = 2'500'000'000;
  uint64_t pit_input_clock_hz = Pit8254::kInputClockHz;  // 0: the 8254's clock is gated off
};

class PlatformServices {
 public:
  // Sets up all that is there before the driver starts.
  PlatformServices(Firmware& firmware, const PlatformServicesConfig& config);
  // Brings in what arrives after the driver's entry point has returned.
  [[nodiscard]] EFI_STATUS DriverStarted();

  const HobList* Hobs() const { return hob_list_.get(); }
  PcdDatabase* Pcd() { return pcd_.get(); }
  Smm* SmmModel() { return smm_.get(); }
  PointerRegistry* Registry() { return registry_.get(); }
  OpaqueInterface* WatchedInterface() { return watched_.get(); }
  FlashImageMemory* Flash() { return flash_.get(); }
  const FlashImageMemory* Flash() const { return flash_.get(); }
  HashService* Hash() { return hash_.get(); }
  SkuQuery* Sku() { return sku_.get(); }
  SmmVariable* SmmVariables() { return smm_variable_.get(); }
  SmbusController* Smbus() { return smbus_.get(); }

 private:
  [[nodiscard]] EFI_STATUS Arrive(Arrival when);

  Firmware& firmware_;
  const PlatformServicesConfig config_;
  std::unique_ptr<HobList> hob_list_;
  std::vector<std::vector<uint8_t>> tables_;
  std::unique_ptr<PcdDatabase> pcd_;
  std::unique_ptr<Smm> smm_;
  std::unique_ptr<PointerRegistry> registry_;
  std::unique_ptr<OpaqueInterface> watched_;
  std::unique_ptr<FlashImageMemory> flash_;
  std::unique_ptr<HashService> hash_;
  std::unique_ptr<SkuQuery> sku_;
  std::unique_ptr<SmmVariable> smm_variable_;
  std::unique_ptr<SmbusController> smbus_;
};

}  // namespace sim
