// OpenProtocol's attribute rules, CloseProtocol and the open records they keep.
#include "tests/sim/firmware_fixture.h"
#include "tests/sim/toy_driver.h"

namespace sim_test {
namespace {

constexpr UINT32 kByHandle = EFI_OPEN_PROTOCOL_BY_HANDLE_PROTOCOL;
constexpr UINT32 kGet = EFI_OPEN_PROTOCOL_GET_PROTOCOL;
constexpr UINT32 kTest = EFI_OPEN_PROTOCOL_TEST_PROTOCOL;
constexpr UINT32 kByChild = EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER;
constexpr UINT32 kByDriver = EFI_OPEN_PROTOCOL_BY_DRIVER;
constexpr UINT32 kExclusive = EFI_OPEN_PROTOCOL_EXCLUSIVE;
constexpr UINT32 kByDriverExclusive = kByDriver | kExclusive;

class OpenProtocolTest : public FirmwareTest {
 protected:
  EFI_STATUS Open(EFI_HANDLE handle, EFI_HANDLE agent, EFI_HANDLE controller, UINT32 attributes,
                  void** interface_out = nullptr) {
    void* interface = nullptr;
    return bs->OpenProtocol(handle, &kProtocolA, interface_out ? interface_out : &interface, agent, controller,
                            attributes);
  }

  // Leaves the interface held by nobody it can be closed for. A close takes every entry of its
  // agent and controller, so a later entry may be gone already; an open by an agent that is no
  // handle cannot be closed at all, and stays until the interface goes.
  void CloseAll() {
    for (const auto& open : firmware_.OpenInfo(device, kProtocolA))
      static_cast<void>(bs->CloseProtocol(device, &kProtocolA, open.AgentHandle, open.ControllerHandle));
  }

  int interface_a = 0;
  EFI_HANDLE device = NewHandle(kProtocolA, &interface_a);
  EFI_HANDLE driver1 = NewHandle(kProtocolC);
  EFI_HANDLE driver2 = NewHandle(kProtocolC);
  EFI_HANDLE child = NewHandle(kProtocolC);
};

enum class Who { Null, Device, Driver1, Driver2, Child, Stale };

struct ParameterCase {
  const char* name;
  Who handle, agent, controller;
  UINT32 attributes;
  EFI_STATUS expected;
};

// Which handles each attribute looks at, and which values it refuses.
const ParameterCase kParameterCases[] = {
    {"null handle", Who::Null, Who::Driver1, Who::Device, kGet, EFI_INVALID_PARAMETER},
    {"destroyed handle", Who::Stale, Who::Driver1, Who::Device, kGet, EFI_INVALID_PARAMETER},
    {"attributes zero", Who::Device, Who::Driver1, Who::Device, 0, EFI_INVALID_PARAMETER},
    {"two plain attributes", Who::Device, Who::Driver1, Who::Device, kGet | kByHandle, EFI_INVALID_PARAMETER},
    {"unknown attribute bit", Who::Device, Who::Driver1, Who::Device, 0x40, EFI_INVALID_PARAMETER},
    {"BY_CHILD_CONTROLLER without agent", Who::Device, Who::Null, Who::Child, kByChild, EFI_INVALID_PARAMETER},
    {"BY_CHILD_CONTROLLER without controller", Who::Device, Who::Driver1, Who::Null, kByChild, EFI_INVALID_PARAMETER},
    {"BY_CHILD_CONTROLLER of itself", Who::Device, Who::Driver1, Who::Device, kByChild, EFI_INVALID_PARAMETER},
    {"BY_CHILD_CONTROLLER with destroyed child", Who::Device, Who::Driver1, Who::Stale, kByChild,
     EFI_INVALID_PARAMETER},
    {"BY_CHILD_CONTROLLER", Who::Device, Who::Driver1, Who::Child, kByChild, EFI_SUCCESS},
    {"BY_DRIVER without agent", Who::Device, Who::Null, Who::Device, kByDriver, EFI_INVALID_PARAMETER},
    {"BY_DRIVER without controller", Who::Device, Who::Driver1, Who::Null, kByDriver, EFI_INVALID_PARAMETER},
    {"BY_DRIVER with destroyed agent", Who::Device, Who::Stale, Who::Device, kByDriver, EFI_INVALID_PARAMETER},
    {"BY_DRIVER", Who::Device, Who::Driver1, Who::Device, kByDriver, EFI_SUCCESS},
    {"BY_DRIVER|EXCLUSIVE without controller", Who::Device, Who::Driver1, Who::Null, kByDriverExclusive,
     EFI_INVALID_PARAMETER},
    {"BY_DRIVER|EXCLUSIVE", Who::Device, Who::Driver1, Who::Device, kByDriverExclusive, EFI_SUCCESS},
    {"EXCLUSIVE without agent", Who::Device, Who::Null, Who::Null, kExclusive, EFI_INVALID_PARAMETER},
    {"EXCLUSIVE needs no controller", Who::Device, Who::Driver1, Who::Null, kExclusive, EFI_SUCCESS},
    {"GET_PROTOCOL ignores both handles", Who::Device, Who::Stale, Who::Stale, kGet, EFI_SUCCESS},
    {"BY_HANDLE_PROTOCOL ignores both handles", Who::Device, Who::Null, Who::Null, kByHandle, EFI_SUCCESS},
    {"TEST_PROTOCOL ignores both handles", Who::Device, Who::Stale, Who::Null, kTest, EFI_SUCCESS},
};

TEST_F(OpenProtocolTest, ChecksItsParametersPerAttribute) {
  EFI_HANDLE stale = NewHandle(kProtocolB);
  ASSERT_STATUS(EFI_SUCCESS, bs->UninstallProtocolInterface(stale, &kProtocolB, nullptr));
  auto resolve = [&](Who who) {
    switch (who) {
      case Who::Null: return EFI_HANDLE{nullptr};
      case Who::Device: return device;
      case Who::Driver1: return driver1;
      case Who::Driver2: return driver2;
      case Who::Child: return child;
      case Who::Stale: return stale;
    }
    return EFI_HANDLE{nullptr};
  };
  for (const ParameterCase& c : kParameterCases) {
    SCOPED_TRACE(c.name);
    void* interface = reinterpret_cast<void*>(0x1);
    EXPECT_STATUS(c.expected,
                  Open(resolve(c.handle), resolve(c.agent), resolve(c.controller), c.attributes, &interface));
    if (c.expected == EFI_SUCCESS && c.attributes != kTest) {
      EXPECT_EQ(&interface_a, interface);
    }
    if (EFI_ERROR(c.expected)) {
      EXPECT_EQ(nullptr, interface);
    }
    CloseAll();
  }
}

TEST_F(OpenProtocolTest, RefusesNullProtocolAndMissingInterfacePointer) {
  void* interface = nullptr;
  EXPECT_STATUS(EFI_INVALID_PARAMETER, bs->OpenProtocol(device, nullptr, &interface, driver1, device, kGet));
  EXPECT_STATUS(EFI_INVALID_PARAMETER, bs->OpenProtocol(device, &kProtocolA, nullptr, driver1, device, kGet));
  EXPECT_STATUS(EFI_SUCCESS, bs->OpenProtocol(device, &kProtocolA, nullptr, nullptr, nullptr, kTest));
}

TEST_F(OpenProtocolTest, MissingProtocolIsUnsupportedAndClearsTheInterface) {
  for (UINT32 attributes : {kGet, kTest, kByDriver}) {
    void* interface = &interface_a;
    EXPECT_STATUS(EFI_UNSUPPORTED, bs->OpenProtocol(device, &kProtocolB, &interface, driver1, device, attributes));
    EXPECT_EQ(nullptr, interface);
  }
}

TEST_F(OpenProtocolTest, TestProtocolRecordsNothingAndLeavesTheInterfaceAlone) {
  void* interface = reinterpret_cast<void*>(0x1234);
  EXPECT_STATUS(EFI_SUCCESS, bs->OpenProtocol(device, &kProtocolA, &interface, driver1, device, kTest));
  EXPECT_EQ(reinterpret_cast<void*>(0x1234), interface);
  EXPECT_TRUE(firmware_.OpenInfo(device, kProtocolA).empty());
}

struct ConflictCase {
  const char* name;
  Who held_by;
  UINT32 held;
  Who agent;
  UINT32 attributes;
  EFI_STATUS expected;
};

// The second open against the first. The holders here are no drivers the firmware_ could stop.
const ConflictCase kConflictCases[] = {
    {"BY_DRIVER again by its holder", Who::Driver1, kByDriver, Who::Driver1, kByDriver, EFI_ALREADY_STARTED},
    {"BY_DRIVER held by another driver", Who::Driver1, kByDriver, Who::Driver2, kByDriver, EFI_ACCESS_DENIED},
    {"BY_DRIVER against EXCLUSIVE", Who::Driver1, kExclusive, Who::Driver2, kByDriver, EFI_ACCESS_DENIED},
    {"BY_DRIVER against own EXCLUSIVE", Who::Driver1, kByDriverExclusive, Who::Driver1, kByDriver, EFI_ACCESS_DENIED},
    {"BY_DRIVER next to GET_PROTOCOL", Who::Driver1, kGet, Who::Driver2, kByDriver, EFI_SUCCESS},
    {"BY_DRIVER next to BY_CHILD_CONTROLLER", Who::Driver1, kByChild, Who::Driver2, kByDriver, EFI_SUCCESS},
    {"BY_DRIVER|EXCLUSIVE again by its holder", Who::Driver1, kByDriverExclusive, Who::Driver1, kByDriverExclusive,
     EFI_ALREADY_STARTED},
    {"BY_DRIVER|EXCLUSIVE held by another", Who::Driver1, kByDriverExclusive, Who::Driver2, kByDriverExclusive,
     EFI_ACCESS_DENIED},
    {"BY_DRIVER|EXCLUSIVE against EXCLUSIVE", Who::Driver1, kExclusive, Who::Driver2, kByDriverExclusive,
     EFI_ACCESS_DENIED},
    {"BY_DRIVER|EXCLUSIVE against unstoppable BY_DRIVER", Who::Driver1, kByDriver, Who::Driver2, kByDriverExclusive,
     EFI_ACCESS_DENIED},
    {"BY_DRIVER|EXCLUSIVE over own BY_DRIVER", Who::Driver1, kByDriver, Who::Driver1, kByDriverExclusive, EFI_SUCCESS},
    {"EXCLUSIVE against EXCLUSIVE of another", Who::Driver1, kExclusive, Who::Driver2, kExclusive, EFI_ACCESS_DENIED},
    {"EXCLUSIVE against own EXCLUSIVE", Who::Driver1, kExclusive, Who::Driver1, kExclusive, EFI_ACCESS_DENIED},
    {"EXCLUSIVE against BY_DRIVER|EXCLUSIVE", Who::Driver1, kByDriverExclusive, Who::Driver2, kExclusive,
     EFI_ACCESS_DENIED},
    {"EXCLUSIVE against unstoppable BY_DRIVER", Who::Driver1, kByDriver, Who::Driver2, kExclusive, EFI_ACCESS_DENIED},
    {"GET_PROTOCOL next to EXCLUSIVE", Who::Driver1, kExclusive, Who::Driver2, kGet, EFI_SUCCESS},
    {"BY_HANDLE_PROTOCOL next to BY_DRIVER|EXCLUSIVE", Who::Driver1, kByDriverExclusive, Who::Driver2, kByHandle,
     EFI_SUCCESS},
    {"BY_CHILD_CONTROLLER next to EXCLUSIVE", Who::Driver1, kExclusive, Who::Driver2, kByChild, EFI_SUCCESS},
};

TEST_F(OpenProtocolTest, ConflictsWithEarlierOpens) {
  for (const ConflictCase& c : kConflictCases) {
    SCOPED_TRACE(c.name);
    CloseAll();
    EFI_HANDLE held_by = c.held_by == Who::Driver1 ? driver1 : driver2;
    EFI_HANDLE agent = c.agent == Who::Driver1 ? driver1 : driver2;
    EFI_HANDLE held_controller = c.held == kByChild ? child : device;
    EFI_HANDLE controller = c.attributes == kByChild ? child : device;
    ASSERT_STATUS(EFI_SUCCESS, Open(device, held_by, held_controller, c.held));
    void* interface = nullptr;
    EXPECT_STATUS(c.expected, Open(device, agent, controller, c.attributes, &interface));
    EXPECT_EQ(c.expected == EFI_ACCESS_DENIED ? nullptr : &interface_a, interface);
    EXPECT_EQ(c.expected == EFI_SUCCESS ? 2u : 1u, firmware_.OpenInfo(device, kProtocolA).size());
  }
}

TEST_F(OpenProtocolTest, RepeatedOpenRaisesTheOpenCountOfItsEntry) {
  ASSERT_STATUS(EFI_SUCCESS, Open(device, driver1, device, kGet));
  ASSERT_STATUS(EFI_SUCCESS, Open(device, driver1, device, kGet));
  ASSERT_STATUS(EFI_SUCCESS, Open(device, driver1, nullptr, kGet));
  ASSERT_STATUS(EFI_SUCCESS, Open(device, driver1, device, kByHandle));
  auto info = firmware_.OpenInfo(device, kProtocolA);
  ASSERT_EQ(3u, info.size());
  EXPECT_EQ(2u, info[0].OpenCount);
  EXPECT_EQ(nullptr, info[1].ControllerHandle);
  EXPECT_EQ(kByHandle, info[2].Attributes);
}

TEST_F(OpenProtocolTest, ExclusiveOpenStopsTheDriverThatHoldsTheInterface) {
  ToyDriver driver(firmware_, kProtocolA);
  ASSERT_STATUS(EFI_SUCCESS, bs->ConnectController(device, nullptr, nullptr, FALSE));
  void* interface = nullptr;
  EXPECT_STATUS(EFI_SUCCESS, Open(device, driver1, nullptr, kExclusive, &interface));
  EXPECT_EQ(&interface_a, interface);
  EXPECT_EQ("Stop #2", driver.calls.back());
  auto info = firmware_.OpenInfo(device, kProtocolA);
  ASSERT_EQ(1u, info.size());
  EXPECT_EQ(driver1, info[0].AgentHandle);
}

TEST_F(OpenProtocolTest, ExclusiveOpenIsRefusedWhenTheHolderKeepsTheInterface) {
  ToyDriver driver(firmware_, kProtocolA);
  driver.keep_on_stop = true;
  ASSERT_STATUS(EFI_SUCCESS, bs->ConnectController(device, nullptr, nullptr, FALSE));
  EXPECT_STATUS(EFI_ACCESS_DENIED, Open(device, driver1, device, kByDriverExclusive));
  EXPECT_EQ("Stop #2", driver.calls.back());
}

TEST_F(OpenProtocolTest, HandleProtocolOpensForTheFirmwareImage) {
  void* interface = nullptr;
  ASSERT_STATUS(EFI_SUCCESS, bs->HandleProtocol(device, &kProtocolA, &interface));
  EXPECT_EQ(&interface_a, interface);
  auto info = firmware_.OpenInfo(device, kProtocolA);
  ASSERT_EQ(1u, info.size());
  EXPECT_EQ(firmware_.FirmwareImageHandle(), info[0].AgentHandle);
  EXPECT_EQ(nullptr, info[0].ControllerHandle);
  EXPECT_EQ(kByHandle, info[0].Attributes);
  EXPECT_STATUS(EFI_UNSUPPORTED, bs->HandleProtocol(device, &kProtocolB, &interface));
}

TEST_F(OpenProtocolTest, OnlyClaimingOpensAndClosesAreEffects) {
  firmware_.Effects().Clear();
  ASSERT_STATUS(EFI_SUCCESS, Open(device, driver1, device, kGet));
  ASSERT_STATUS(EFI_SUCCESS, Open(device, driver1, device, kByDriver));
  ASSERT_STATUS(EFI_SUCCESS, Open(device, driver1, child, kByChild));
  ASSERT_STATUS(EFI_SUCCESS, bs->CloseProtocol(device, &kProtocolA, driver1, device));
  EXPECT_EQ((std::vector<std::string>{"#2 ProtocolA by #3 for #2 BY_DRIVER",
                                      "#2 ProtocolA by #3 for #5 BY_CHILD_CONTROLLER"}),
            EffectTexts(sim::EffectKind::ProtocolOpened));
  EXPECT_EQ(std::vector<std::string>{"#2 ProtocolA by #3 for #2"}, EffectTexts(sim::EffectKind::ProtocolClosed));
}

struct CloseCase {
  const char* name;
  Who handle, agent, controller;
  const EFI_GUID* protocol;
  EFI_STATUS expected;
};

TEST_F(OpenProtocolTest, CloseRemovesEveryEntryOfTheAgentAndController) {
  ASSERT_STATUS(EFI_SUCCESS, Open(device, driver1, device, kGet));
  ASSERT_STATUS(EFI_SUCCESS, Open(device, driver1, device, kByDriver));
  ASSERT_STATUS(EFI_SUCCESS, Open(device, driver1, nullptr, kGet));
  ASSERT_STATUS(EFI_SUCCESS, Open(device, driver2, device, kGet));
  EXPECT_STATUS(EFI_SUCCESS, bs->CloseProtocol(device, &kProtocolA, driver1, device));
  auto info = firmware_.OpenInfo(device, kProtocolA);
  ASSERT_EQ(2u, info.size());
  EXPECT_EQ(nullptr, info[0].ControllerHandle);
  EXPECT_EQ(driver2, info[1].AgentHandle);
  EXPECT_STATUS(EFI_NOT_FOUND, bs->CloseProtocol(device, &kProtocolA, driver1, device));
  EXPECT_STATUS(EFI_SUCCESS, bs->CloseProtocol(device, &kProtocolA, driver1, nullptr));
}

TEST_F(OpenProtocolTest, CloseChecksItsParameters) {
  EFI_HANDLE stale = NewHandle(kProtocolB);
  ASSERT_STATUS(EFI_SUCCESS, bs->UninstallProtocolInterface(stale, &kProtocolB, nullptr));
  ASSERT_STATUS(EFI_SUCCESS, Open(device, driver1, device, kGet));
  const CloseCase cases[] = {
      {"null protocol", Who::Device, Who::Driver1, Who::Device, nullptr, EFI_INVALID_PARAMETER},
      {"invalid handle", Who::Stale, Who::Driver1, Who::Device, &kProtocolA, EFI_INVALID_PARAMETER},
      {"null agent", Who::Device, Who::Null, Who::Device, &kProtocolA, EFI_INVALID_PARAMETER},
      {"invalid controller", Who::Device, Who::Driver1, Who::Stale, &kProtocolA, EFI_INVALID_PARAMETER},
      {"protocol not on handle", Who::Device, Who::Driver1, Who::Device, &kProtocolB, EFI_NOT_FOUND},
      {"no entry of that agent", Who::Device, Who::Driver2, Who::Device, &kProtocolA, EFI_NOT_FOUND},
      {"no entry of that controller", Who::Device, Who::Driver1, Who::Null, &kProtocolA, EFI_NOT_FOUND},
  };
  auto resolve = [&](Who who) {
    return who == Who::Device    ? device
           : who == Who::Driver1 ? driver1
           : who == Who::Driver2 ? driver2
           : who == Who::Stale   ? stale
                                 : nullptr;
  };
  for (const CloseCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_STATUS(c.expected,
                  bs->CloseProtocol(resolve(c.handle), c.protocol, resolve(c.agent), resolve(c.controller)));
  }
  EXPECT_EQ(1u, firmware_.OpenInfo(device, kProtocolA).size());
}

TEST_F(OpenProtocolTest, OpenProtocolInformationListsOpensInOrderInAPoolBuffer) {
  ASSERT_STATUS(EFI_SUCCESS, Open(device, driver1, device, kByDriver));
  ASSERT_STATUS(EFI_SUCCESS, Open(device, driver2, child, kByChild));
  ASSERT_STATUS(EFI_SUCCESS, Open(device, driver2, child, kByChild));
  EFI_OPEN_PROTOCOL_INFORMATION_ENTRY* entries = nullptr;
  UINTN count = 0;
  size_t pool_before = firmware_.LivePoolAllocations();
  ASSERT_STATUS(EFI_SUCCESS, bs->OpenProtocolInformation(device, &kProtocolA, &entries, &count));
  ASSERT_EQ(2u, count);
  EXPECT_EQ(driver1, entries[0].AgentHandle);
  EXPECT_EQ(kByDriver, entries[0].Attributes);
  EXPECT_EQ(child, entries[1].ControllerHandle);
  EXPECT_EQ(2u, entries[1].OpenCount);
  EXPECT_EQ(pool_before + 1, firmware_.LivePoolAllocations());
  EXPECT_STATUS(EFI_SUCCESS, bs->FreePool(entries));
  EXPECT_STATUS(EFI_NOT_FOUND, bs->OpenProtocolInformation(device, &kProtocolB, &entries, &count));
}

TEST_F(OpenProtocolTest, ProtocolsPerHandleListsGuidsInInstallationOrder) {
  ASSERT_STATUS(EFI_SUCCESS, bs->InstallProtocolInterface(&device, &kProtocolC, EFI_NATIVE_INTERFACE, nullptr));
  ASSERT_STATUS(EFI_SUCCESS, bs->InstallProtocolInterface(&device, &kProtocolB, EFI_NATIVE_INTERFACE, nullptr));
  EFI_GUID** guids = nullptr;
  UINTN count = 0;
  ASSERT_STATUS(EFI_SUCCESS, bs->ProtocolsPerHandle(device, &guids, &count));
  ASSERT_EQ(3u, count);
  EXPECT_TRUE(*guids[0] == kProtocolA && *guids[1] == kProtocolC && *guids[2] == kProtocolB);
  EXPECT_STATUS(EFI_SUCCESS, bs->FreePool(guids));
  EXPECT_STATUS(EFI_INVALID_PARAMETER, bs->ProtocolsPerHandle(nullptr, &guids, &count));
  EXPECT_STATUS(EFI_INVALID_PARAMETER, bs->ProtocolsPerHandle(device, nullptr, &count));
}

TEST_F(OpenProtocolTest, ReturnedBuffersFailWhenPoolIsExhausted) {
  firmware_.FailAllocationsAfter(0);
  EFI_GUID** guids = nullptr;
  EFI_OPEN_PROTOCOL_INFORMATION_ENTRY* entries = nullptr;
  UINTN count = 0;
  EXPECT_STATUS(EFI_OUT_OF_RESOURCES, bs->ProtocolsPerHandle(device, &guids, &count));
  EXPECT_STATUS(EFI_OUT_OF_RESOURCES, bs->OpenProtocolInformation(device, &kProtocolA, &entries, &count));
}

}  // namespace
}  // namespace sim_test
