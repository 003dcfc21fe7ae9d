// The shared list head and shared state record: found when another module was first, created
// with their defaults otherwise; inside SMM the list lives in the SMM database and SMRAM. The
// other modules know them by the table of shared values' GUIDs.
#include "boot/shared_interfaces.h"

#include <gtest/gtest.h>

#include <cstring>

#include "shared_values.h"
#include "sim/core/smm_code.h"
#include "tests/support/boot_fixture.h"

namespace boot_test {
namespace {

class SharedInterfacesTest : public BootTest {
 protected:
  // Looks only in the boot services handle database. Interfaces installed in SMM are not found
  // here and have to be asked for through the SMM model.
  std::vector<EFI_HANDLE> HandlesWith(const EFI_GUID& protocol) {
    std::vector<EFI_HANDLE> found;
    for (EFI_HANDLE handle : firmware_.Handles())
      if (firmware_.HasProtocol(handle, protocol)) found.push_back(handle);
    return found;
  }
};

TEST_F(SharedInterfacesTest, NewInterfacesHoldTheirDefaults) {
  ASSERT_STATUS(EFI_SUCCESS, Load());
  std::vector<EFI_HANDLE> lists = HandlesWith(shared_values::SharedListGuid);
  ASSERT_EQ(lists.size(), 1u);
  auto* list = static_cast<pcm::ListEntry*>(firmware_.InterfaceOn(lists[0], shared_values::SharedListGuid));
  EXPECT_EQ(list, pcm::SharedList);
  EXPECT_EQ(list->ForwardLink, list);
  EXPECT_EQ(list->BackLink, list);

  std::vector<EFI_HANDLE> states = HandlesWith(shared_values::SharedStateGuid);
  ASSERT_EQ(states.size(), 1u);
  EXPECT_NE(states[0], lists[0]);
  const auto* record = static_cast<const uint8_t*>(firmware_.InterfaceOn(states[0], shared_values::SharedStateGuid));
  ASSERT_EQ(static_cast<const void*>(record), pcm::SharedState);
  std::vector<uint8_t> expected(24, 0);
  expected[2] = expected[3] = 1;
  EXPECT_EQ(std::vector<uint8_t>(record, record + 24), expected);
}

TEST_F(SharedInterfacesTest, InterfacesAnotherModuleInstalledAreUsedAndNothingIsAllocated) {
  sim::OpaqueInterface list(shared_values::SharedListGuid, std::vector<uint8_t>(16, 0x11));
  sim::OpaqueInterface state(shared_values::SharedStateGuid, std::vector<uint8_t>(24, 0x22));
  ASSERT_STATUS(EFI_SUCCESS, list.Install(firmware_));
  ASSERT_STATUS(EFI_SUCCESS, state.Install(firmware_));
  ASSERT_STATUS(EFI_SUCCESS, Load());

  EXPECT_EQ(static_cast<void*>(pcm::SharedList), list.Contents());
  EXPECT_EQ(static_cast<void*>(pcm::SharedState), state.Contents());
  EXPECT_EQ(HandlesWith(shared_values::SharedListGuid).size(), 1u);
  EXPECT_EQ(HandlesWith(shared_values::SharedStateGuid).size(), 1u);
  EXPECT_EQ(firmware_.LivePoolAllocations(), 1u);  // the measured frequency only
  EXPECT_EQ(list.Contents()[0], 0x11);
  EXPECT_EQ(state.Contents()[0], 0x22);
}

TEST_F(SharedInterfacesTest, InsideSmmTheListIsFoundOrCreatedInSmram) {
  sim::PlatformServicesConfig config;
  config.smm = sim::SmmPresence::DriverInsideSmm;
  ASSERT_STATUS(EFI_SUCCESS, Load(config));
  sim::Smm& smm = *platform_->SmmModel();
  std::vector<EFI_HANDLE> lists = smm.HandlesWith(shared_values::SharedListGuid);
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_EQ(smm.InterfaceOn(lists[0], shared_values::SharedListGuid), pcm::SharedList);
  EXPECT_EQ(pcm::SharedList->ForwardLink, pcm::SharedList);
  EXPECT_EQ(smm.LivePoolAllocations(), 1u);
  EXPECT_TRUE(HandlesWith(shared_values::SharedListGuid).empty());
  // The state record stays a boot services interface.
  EXPECT_EQ(HandlesWith(shared_values::SharedStateGuid).size(), 1u);

  // A second start, inside SMM as the first, finds the list the first one made.
  pcm::ListEntry* first = pcm::SharedList;
  sim::SmmCode entry(firmware_, sim::SmmCode::Kind::EntryPoint, "the driver's SMM entry point");
  EXPECT_STATUS(EFI_SUCCESS, pcm::SharedListStartup(firmware_.DriverImageHandle(), firmware_.SystemTable()));
  EXPECT_EQ(pcm::SharedList, first);
  EXPECT_EQ(smm.LivePoolAllocations(), 1u);
}

}  // namespace
}  // namespace boot_test
