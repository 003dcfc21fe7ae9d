#include "lib/protocols.h"

#include <gtest/gtest.h>

#include "platform/protocols/simple_text_out.h"
#include "sim/devices/console_device.h"
#include "sim/devices/model_driver.h"
#include "tests/lib/driver_fixture.h"
#include "tests/support/service_override.h"

namespace {

using pcm::ScopedDriverOpen;
using TextOpen = ScopedDriverOpen<EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL>;

// A boot service is a plain function pointer with no room for context, so the replacement finds
// the real service and the count at namespace scope.
EFI_CLOSE_PROTOCOL firmware_close_protocol = nullptr;
size_t closes = 0;
EFI_STATUS EFIAPI CountedCloseProtocol(EFI_HANDLE handle, const EFI_GUID* protocol, EFI_HANDLE agent,
                                       EFI_HANDLE controller) {
  ++closes;
  return firmware_close_protocol(handle, protocol, agent, controller);
}

// A text output device and two drivers that may open it: the agent under test and a rival.
class ScopedDriverOpenTest : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    // The real service must be saved before a test overrides the slot. Saved later, it would be
    // the counting function, which would then call itself without end.
    firmware_close_protocol = firmware_.BootServices()->CloseProtocol;
    closes = 0;
  }

  // The device handle also serves as the controller, so a close made by hand has to name the same
  // three handles.
  TextOpen OpenOf(EFI_HANDLE agent) { return TextOpen(device_.Handle(), agent, device_.Handle()); }
  bool HeldBy(EFI_HANDLE agent) const {
    for (const EFI_OPEN_PROTOCOL_INFORMATION_ENTRY& open :
         firmware_.OpenInfo(device_.Handle(), EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL_GUID)) {
      // The records can also list opens of other kinds, so the agent alone is not enough: the
      // BY_DRIVER attribute has to be set.
      if (open.AgentHandle == agent && (open.Attributes & EFI_OPEN_PROTOCOL_BY_DRIVER)) return true;
    }
    return false;
  }

  sim::ConsoleDevice device_{firmware_, sim::kSerialTerminalPath, sim::ConsoleOffers::TextOut};
  sim::ModelDriver agent_{firmware_, "agent under test"};
  sim::ModelDriver rival_{firmware_, "rival driver"};
};

TEST_F(ScopedDriverOpenTest, ClosesOnScopeExitUnlessKept) {
  ServiceOverride close_protocol(firmware_.BootServices()->CloseProtocol, CountedCloseProtocol);
  {
    TextOpen open = OpenOf(agent_.Handle());
    ASSERT_STATUS(EFI_SUCCESS, open.Open());
    EXPECT_TRUE(HeldBy(agent_.Handle()));
  }
  EXPECT_FALSE(HeldBy(agent_.Handle()));
  EXPECT_EQ(closes, 1u);

  {
    TextOpen open = OpenOf(agent_.Handle());
    ASSERT_STATUS(EFI_SUCCESS, open.Open());
    // Keep gives up the duty to close, so the open outlives the scope and the count stays at 1.
    open.Keep();
  }
  EXPECT_TRUE(HeldBy(agent_.Handle()));
  EXPECT_EQ(closes, 1u);
  // Nothing else closes the kept open, so the test does it itself and thereby proves that it was
  // still there.
  EXPECT_STATUS(EFI_SUCCESS, pcm::ProtocolClose<EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL>(device_.Handle(), agent_.Handle(),
                                                                                 device_.Handle()));
}

// An open that failed, or never was, has nothing to give back: no close is made for it.
TEST_F(ScopedDriverOpenTest, ClosesNothingItDidNotOpen) {
  // The rival's hold makes the agent's open by driver fail with EFI_ACCESS_DENIED.
  ASSERT_STATUS(EFI_SUCCESS, rival_.Hold(device_.Handle(), EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL_GUID));
  ServiceOverride close_protocol(firmware_.BootServices()->CloseProtocol, CountedCloseProtocol);
  {
    TextOpen refused = OpenOf(agent_.Handle());
    EXPECT_STATUS(EFI_ACCESS_DENIED, refused.Open());
    TextOpen unopened = OpenOf(agent_.Handle());
  }
  // The scope has ended for both the refused and the unopened object, so a close made by either
  // destructor would show here.
  EXPECT_EQ(closes, 0u);
  EXPECT_TRUE(HeldBy(rival_.Handle()));
}

}  // namespace
