// The platform's modules that may arrive after the driver, through their rows: each arrives
// when the scenario says, on a handle of the database it belongs in, which the platform names.
#include <gmock/gmock.h>

#include "platform/protocols/hash.h"
#include "platform/protocols/pointer_registry.h"
#include "platform/protocols/shared_interfaces.h"
#include "platform/protocols/sku_query.h"
#include "platform/protocols/smm_variable.h"
#include "platform/protocols/spi_access.h"
#include "sim/boot/handle_database.h"
#include "sim/core/set_up_error.h"
#include "sim/pi/platform_services.h"
#include "tests/sim/firmware_fixture.h"

namespace sim_test {
namespace {

enum class Database { BootServices, Drivers, Smram };  // Drivers: SMRAM's when the driver runs inside SMM

struct LateModule {
  sim::ModuleInterface module;
  const EFI_GUID* protocol;
  Database database;
  const char* role;
};

const LateModule kLateModules[] = {
    {sim::ModuleInterface::PointerRegistry, &POINTER_REGISTRY_PROTOCOL_GUID, Database::BootServices,
     "pointer registry module"},
    {sim::ModuleInterface::WatchedInterface, &WATCHED_PROTOCOL_GUID, Database::BootServices,
     "watched interface's provider"},
    {sim::ModuleInterface::SpiAccess, &SPI_ACCESS_PROTOCOL_GUID, Database::BootServices, "SPI access module"},
    {sim::ModuleInterface::Hash, &EFI_HASH_PROTOCOL_GUID, Database::Drivers, "hash protocol's provider"},
    {sim::ModuleInterface::SkuQuery, &SKU_QUERY_PROTOCOL_GUID, Database::Drivers, "SKU module"},
    {sim::ModuleInterface::SmmVariable, &EFI_SMM_VARIABLE_PROTOCOL_GUID, Database::Smram, "SMM variable driver"},
};

class PlatformModulesTest : public FirmwareTest, public ::testing::WithParamInterface<sim::SmmPresence> {};

TEST_P(PlatformModulesTest, EachModuleArrivesWhenTheScenarioSaysInItsDatabase) {
  sim::PlatformServicesConfig config;
  config.smm = GetParam();
  config.spi_controller.emplace();
  for (const LateModule& late : kLateModules) config.ArrivalOf(late.module) = sim::Arrival::Later;
  sim::PlatformServices platform(firmware_, config);
  const bool driver_in_smm = GetParam() == sim::SmmPresence::DriverInsideSmm;

  for (const LateModule& late : kLateModules) {
    SCOPED_TRACE(late.role);
    EXPECT_EQ(platform.Config().ArrivalOf(late.module), sim::Arrival::Later);
    EXPECT_EQ(platform.HandleOf(late.module), nullptr);
    ASSERT_STATUS(EFI_SUCCESS, platform.Arrive(late.module));
    EFI_HANDLE handle = platform.HandleOf(late.module);
    ASSERT_NE(handle, nullptr);
    const bool in_smram = late.database == Database::Smram || (late.database == Database::Drivers && driver_in_smm);
    EXPECT_EQ(platform.SmmModel()->InterfaceOn(handle, *late.protocol) != nullptr, in_smram);
    EXPECT_EQ(firmware_.HasProtocol(handle, *late.protocol), !in_smram);
    EXPECT_EQ(platform.ModuleName(handle), late.role);
    EXPECT_THROW(static_cast<void>(platform.Arrive(late.module)), sim::SetUpError) << "it is there already";
  }
}

INSTANTIATE_TEST_SUITE_P(Smm, PlatformModulesTest,
                         ::testing::Values(sim::SmmPresence::DriverOutsideSmm, sim::SmmPresence::DriverInsideSmm));

TEST_F(FirmwareTest, TheSpiAccessModuleNeverArrivesWithoutAControllerToServe) {
  sim::PlatformServicesConfig config;
  config.spi_access = sim::Arrival::BeforeDriver;
  sim::PlatformServices platform(firmware_, config);
  EXPECT_EQ(platform.SpiAccess(), nullptr);
  EXPECT_EQ(platform.HandleOf(sim::ModuleInterface::SpiAccess), nullptr);
  EXPECT_TRUE(firmware_.Database().HandlesWith(SPI_ACCESS_PROTOCOL_GUID).empty());
}

}  // namespace
}  // namespace sim_test
