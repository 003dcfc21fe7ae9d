// The models whose members have no `this`: a member kept past its model and called with none
// alive is a fault of the simulation, and answers as a member that serves nothing.
#include <gmock/gmock.h>

#include <cstdint>
#include <functional>

#include "platform/protocols/display_switch.h"
#include "sim/hardware/spi_controller.h"
#include "sim/modules/display_switch.h"
#include "sim/modules/pointer_registry.h"
#include "sim/modules/sku_query.h"
#include "sim/modules/spi_access.h"
#include "sim/pi/dxe_services.h"
#include "sim/pi/pcd_database.h"
#include "sim/pi/smm.h"
#include "tests/sim/firmware_fixture.h"

namespace sim_test {
namespace {

using ::testing::ElementsAre;

constexpr EFI_GUID kSpace = {0x11FE0001, 0x0001, 0x0001, {1, 2, 3, 4, 5, 6, 7, 8}};

// The member text is both the label of the row and the start of the fault the test expects, so it
// must match the name the model reports, letter for letter.
struct Unserved {
  const char* member;
  // Builds the model, keeps one of its members, lets the model go and calls the member.
  std::function<uint64_t(sim::Firmware&)> call_after_the_model;
  // Either a plain value or an EFI_STATUS, widened to 64 bits so that one field fits every
  // signature.
  uint64_t answer;
};

const Unserved kUnserved[] = {
    {"SkuQuery.ActiveSku",
     [](sim::Firmware&) {
       // The temporary model dies at the end of this statement and only the bare function pointer
       // survives it. It was built with 7, so the answer 0 cannot have come from the dead model.
       SKU_QUERY_ACTIVE_SKU active_sku = sim::SkuQuery(7).Protocol()->ActiveSku;
       return uint64_t{active_sku()};
     },
     0},
    {"PointerRegistry.Register",
     [](sim::Firmware&) {
       POINTER_REGISTRY_REGISTER registers = sim::PointerRegistry().Protocol()->Register;
       static void* pointer = nullptr;
       return uint64_t{registers(&pointer)};
     },
     EFI_UNSUPPORTED},
    {"SpiAccess.ReadJedecId",
     [](sim::Firmware& firmware) {
       sim::SpiController controller(firmware.Hardware(), firmware.PciExpress(), {});
       // The protocol structure is copied by value, so the call below passes a pointer to live
       // memory even though the module is gone. The controller stays alive to the end of the
       // lambda; only the access module is missing.
       SPI_ACCESS_PROTOCOL protocol = *sim::SpiAccessModule(controller).Protocol();
       UINT32 id = 0;
       return uint64_t{protocol.ReadJedecId(&protocol, 0, 0, &id)};
     },
     EFI_INVALID_PARAMETER},
    {"DisplaySwitch.Switch",
     [](sim::Firmware& firmware) {
       DISPLAY_SWITCH_FUNCTION switches = nullptr;
       {
         // The inner scope ends the model before the call. The member has to be fetched inside it,
         // while the interface is still installed on the model's handle.
         sim::DisplaySwitch display_switch;
         EXPECT_STATUS(EFI_SUCCESS, display_switch.Install(firmware));
         switches = static_cast<DISPLAY_SWITCH_PROTOCOL*>(
                        firmware.InterfaceOn(display_switch.Handle(), DISPLAY_SWITCH_PROTOCOL_GUID))
                        ->Switch;
       }
       return uint64_t{switches(nullptr, 1)};
     },
     EFI_UNSUPPORTED},
    {"DXE services GetMemorySpaceDescriptor",
     [](sim::Firmware& firmware) {
       EFI_GET_MEMORY_SPACE_DESCRIPTOR describe =
           sim::DxeServices(firmware, sim::MemorySpaceMap()).Table()->GetMemorySpaceDescriptor;
       EFI_GCD_MEMORY_SPACE_DESCRIPTOR descriptor{};
       return uint64_t{describe(0, &descriptor)};
     },
     EFI_UNSUPPORTED},
    {"SmmAllocatePool",
     [](sim::Firmware& firmware) {
       EFI_ALLOCATE_POOL allocate = sim::Smm(firmware).Table()->SmmAllocatePool;
       VOID* buffer = nullptr;
       return uint64_t{allocate(EfiRuntimeServicesData, 16, &buffer)};
     },
     EFI_UNSUPPORTED},
    {"EFI_PCD_PROTOCOL.Get32",
     [](sim::Firmware&) {
       // The database is local to this inner lambda and is destroyed as it returns. The token was
       // defined as 0x1234, so reading 0 shows that nothing of it is still served.
       EFI_PCD_PROTOCOL_GET_32 get = [] {
         sim::PcdDatabase pcd;
         pcd.Define32(kSpace, 1, 0x1234);
         return pcd.Protocol()->Get32;
       }();
       return uint64_t{get(&kSpace, 1)};
     },
     0},
    {"EFI_PCD_PROTOCOL.Set32",
     [](sim::Firmware&) {
       EFI_PCD_PROTOCOL_SET_32 set = sim::PcdDatabase().Protocol()->Set32;
       return uint64_t{set(&kSpace, 1, 0x1234)};
     },
     EFI_UNSUPPORTED},
};

TEST(LiveModel, AMemberCalledWithNoModelAliveIsAFaultAndServesNothing) {
  for (const Unserved& unserved : kUnserved) {
    // Each row gets its own firmware, so the fault list holds what this one call recorded and
    // nothing from the rows before it.
    sim::Firmware firmware;
    EXPECT_EQ(unserved.call_after_the_model(firmware), unserved.answer) << unserved.member;
    EXPECT_THAT(firmware.Faults(), ElementsAre(std::string(unserved.member) + " called with no model alive"));
  }
}

}  // namespace
}  // namespace sim_test
