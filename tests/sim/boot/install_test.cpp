// Installing, reinstalling and removing interfaces, singly and in sets.
#include "tests/sim/firmware_fixture.h"
#include "tests/sim/toy_driver.h"

namespace sim_test {
namespace {

using InstallTest = FirmwareTest;

// A null handle asks for a new one, and a non-null handle gets the interface added to it. The
// second call goes through a copy, so comparing `same` with `handle` shows that adding a protocol
// leaves the caller's handle value as it was.
TEST_F(InstallTest, InstallCreatesAHandleOrAddsToOne) {
  int a = 0, b = 0;
  EFI_HANDLE handle = nullptr;
  ASSERT_STATUS(EFI_SUCCESS, bs->InstallProtocolInterface(&handle, &kProtocolA, EFI_NATIVE_INTERFACE, &a));
  ASSERT_NE(nullptr, handle);
  EFI_HANDLE same = handle;
  ASSERT_STATUS(EFI_SUCCESS, bs->InstallProtocolInterface(&same, &kProtocolB, EFI_NATIVE_INTERFACE, &b));
  EXPECT_EQ(handle, same);
  EXPECT_EQ((std::vector<EFI_GUID>{kProtocolA, kProtocolB}), firmware_.ProtocolsOn(handle));
  EXPECT_EQ(&b, firmware_.InterfaceOn(handle, kProtocolB));
  // The first handle a test makes is #2 because the firmware's own image handle exists before it.
  // Two installs produce a single HandleCreated effect but two ProtocolInstalled effects.
  EXPECT_EQ("#2", firmware_.HandleName(handle));
  EXPECT_EQ(std::vector<std::string>{"#2"}, EffectTexts(sim::EffectKind::HandleCreated));
  EXPECT_EQ((std::vector<std::string>{"#2 ProtocolA", "#2 ProtocolB"}),
            EffectTexts(sim::EffectKind::ProtocolInstalled));
}

// Each refused call has one thing wrong with it: no handle pointer, no protocol, an unsupported
// interface type, a protocol the handle already carries, and a handle that has ceased to exist.
TEST_F(InstallTest, InstallRefusesBadRequests) {
  EFI_HANDLE handle = NewHandle(kProtocolA);
  EFI_HANDLE gone = NewHandle(kProtocolB);
  // ProtocolB was the only interface on this handle, so removing it destroys the handle, while
  // `gone` keeps the stale value for the last refused install.
  ASSERT_STATUS(EFI_SUCCESS, bs->UninstallProtocolInterface(gone, &kProtocolB, nullptr));
  EFI_HANDLE fresh = nullptr;
  EXPECT_STATUS(EFI_INVALID_PARAMETER,
                bs->InstallProtocolInterface(nullptr, &kProtocolA, EFI_NATIVE_INTERFACE, nullptr));
  EXPECT_STATUS(EFI_INVALID_PARAMETER, bs->InstallProtocolInterface(&fresh, nullptr, EFI_NATIVE_INTERFACE, nullptr));
  EXPECT_STATUS(EFI_INVALID_PARAMETER,
                bs->InstallProtocolInterface(&fresh, &kProtocolA, static_cast<EFI_INTERFACE_TYPE>(1), nullptr));
  EXPECT_STATUS(EFI_INVALID_PARAMETER,
                bs->InstallProtocolInterface(&handle, &kProtocolA, EFI_NATIVE_INTERFACE, nullptr));
  EXPECT_STATUS(EFI_INVALID_PARAMETER, bs->InstallProtocolInterface(&gone, &kProtocolA, EFI_NATIVE_INTERFACE, nullptr));
  // Neither refused call on `fresh` may leave a half-made handle behind. The two handles counted
  // next are the firmware's image handle and `handle`; `gone` no longer counts.
  EXPECT_EQ(nullptr, fresh);
  EXPECT_EQ(2u, firmware_.Handles().size());
}

// An uninstall must match both the protocol and the interface pointer. A mismatch on a live handle
// gives EFI_NOT_FOUND, whereas a handle that no longer exists gives EFI_INVALID_PARAMETER, as the
// last call shows.
TEST_F(InstallTest, HandleDisappearsWithItsLastInterface) {
  int a = 0;
  EFI_HANDLE handle = NewHandle(kProtocolA, &a);
  ASSERT_STATUS(EFI_SUCCESS, bs->InstallProtocolInterface(&handle, &kProtocolB, EFI_NATIVE_INTERFACE, nullptr));
  EXPECT_STATUS(EFI_NOT_FOUND, bs->UninstallProtocolInterface(handle, &kProtocolA, nullptr));  // other pointer
  EXPECT_STATUS(EFI_NOT_FOUND, bs->UninstallProtocolInterface(handle, &kProtocolC, nullptr));
  ASSERT_STATUS(EFI_SUCCESS, bs->UninstallProtocolInterface(handle, &kProtocolA, &a));
  // ProtocolB still sits on the handle, so removing ProtocolA does not end it. Only the next
  // uninstall takes the last interface and the handle with it.
  EXPECT_TRUE(firmware_.IsValidHandle(handle));
  ASSERT_STATUS(EFI_SUCCESS, bs->UninstallProtocolInterface(handle, &kProtocolB, nullptr));
  EXPECT_FALSE(firmware_.IsValidHandle(handle));
  // The firmware remembers the number of a destroyed handle, so a stale value can still be named
  // in messages. The HandleDestroyed effect uses the plain name, without the suffix.
  EXPECT_EQ("#2(gone)", firmware_.HandleName(handle));
  EXPECT_EQ(std::vector<std::string>{"#2"}, EffectTexts(sim::EffectKind::HandleDestroyed));
  EXPECT_STATUS(EFI_INVALID_PARAMETER, bs->UninstallProtocolInterface(handle, &kProtocolB, nullptr));
}

TEST_F(InstallTest, UninstallTakesPassiveOpensAlong) {
  int a = 0;
  EFI_HANDLE handle = NewHandle(kProtocolA, &a);
  // ProtocolB keeps the handle alive once ProtocolA is removed, so the final check looks at a
  // handle that still exists and not at a destroyed one.
  ASSERT_STATUS(EFI_SUCCESS, bs->InstallProtocolInterface(&handle, &kProtocolB, EFI_NATIVE_INTERFACE, nullptr));
  void* interface = nullptr;
  ASSERT_STATUS(EFI_SUCCESS, bs->HandleProtocol(handle, &kProtocolA, &interface));
  // The handle acts as its own agent here and no controller is given. Together with the
  // HandleProtocol call above this leaves passive opens on ProtocolA, and neither may block the
  // uninstall.
  ASSERT_STATUS(EFI_SUCCESS,
                bs->OpenProtocol(handle, &kProtocolA, &interface, handle, nullptr, EFI_OPEN_PROTOCOL_GET_PROTOCOL));
  EXPECT_STATUS(EFI_SUCCESS, bs->UninstallProtocolInterface(handle, &kProtocolA, &a));
  EXPECT_FALSE(firmware_.HasProtocol(handle, kProtocolA));
}

// One way of holding an interface open that must block its removal. `child` selects the controller
// passed to OpenProtocol: the agent's handle when true, as a child controller is a handle other
// than the one opened, and the opened handle itself when false.
struct HeldCase {
  const char* name;
  UINT32 attributes;
  bool child;
};

// The agents are plain handles carrying only ProtocolC, with no driver behind them that the
// firmware could stop. Their claims therefore outlast the attempt to clear the interface, and the
// uninstall has to be refused.
TEST_F(InstallTest, UninstallIsRefusedWhileAnOpenThatClaimsTheInterfaceRemains) {
  const HeldCase cases[] = {
      {"BY_DRIVER by an agent that cannot be stopped", EFI_OPEN_PROTOCOL_BY_DRIVER, false},
      {"EXCLUSIVE", EFI_OPEN_PROTOCOL_EXCLUSIVE, false},
      {"BY_CHILD_CONTROLLER", EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER, true},
  };
  for (const HeldCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case needs its own pair of handles, since a refused uninstall leaves the interface and
    // the claiming open of the case before in place.
    EFI_HANDLE handle = NewHandle(kProtocolA);
    EFI_HANDLE agent = NewHandle(kProtocolC);
    void* interface = nullptr;
    ASSERT_STATUS(EFI_SUCCESS,
                  bs->OpenProtocol(handle, &kProtocolA, &interface, agent, c.child ? agent : handle, c.attributes));
    // Opens that only look go whether or not the removal is refused.
    ASSERT_STATUS(EFI_SUCCESS, bs->HandleProtocol(handle, &kProtocolA, &interface));
    ASSERT_STATUS(EFI_SUCCESS,
                  bs->OpenProtocol(handle, &kProtocolA, &interface, agent, nullptr, EFI_OPEN_PROTOCOL_GET_PROTOCOL));
    EXPECT_STATUS(EFI_ACCESS_DENIED, bs->UninstallProtocolInterface(handle, &kProtocolA, nullptr));
    EXPECT_TRUE(firmware_.HasProtocol(handle, kProtocolA));
    std::vector<EFI_OPEN_PROTOCOL_INFORMATION_ENTRY> opens = firmware_.OpenInfo(handle, kProtocolA);
    // Three opens were made: the claiming one, the HandleProtocol one and the GET_PROTOCOL one.
    // After the refusal only the claiming open is left, so a failed uninstall is not free of side
    // effects.
    ASSERT_EQ(1u, opens.size());
    EXPECT_EQ(c.attributes, opens[0].Attributes);
  }
}

// The counterpart of the refused cases: here a driver holds the interface and can be stopped. The
// uninstall stops it first and then succeeds.
TEST_F(InstallTest, UninstallStopsTheDriverHoldingTheInterface) {
  ToyDriver driver(firmware_, kProtocolA);
  // The driver is constructed before the device, which is why the device is #3 in the recorded
  // calls and not #2. Swapping the two lines would change the expected texts.
  EFI_HANDLE device = NewHandle(kProtocolA);
  ASSERT_STATUS(EFI_SUCCESS, bs->ConnectController(device, nullptr, nullptr, FALSE));
  EXPECT_STATUS(EFI_SUCCESS, bs->UninstallProtocolInterface(device, &kProtocolA, nullptr));
  EXPECT_EQ((std::vector<std::string>{"Supported #3", "Start #3", "Stop #3"}), driver.calls);
  // ProtocolA was the device's only interface, so the handle goes with it.
  EXPECT_FALSE(firmware_.IsValidHandle(device));
}

// Removal is attempted in steps: the driver is stopped, passive opens are dropped, and then a
// remaining claim makes the call fail. The firmware must then put the driver back, so the caller
// finds the device connected again even though the uninstall returned an error.
TEST_F(InstallTest, RefusedUninstallConnectsTheStoppedDriverAgain) {
  ToyDriver driver(firmware_, kProtocolA);
  EFI_HANDLE device = NewHandle(kProtocolA);
  // Created after the device, this handle is #4. It has only ProtocolC, so the driver's Supported
  // call on it is not followed by a Start.
  EFI_HANDLE app = NewHandle(kProtocolC);
  ASSERT_STATUS(EFI_SUCCESS, bs->ConnectController(device, nullptr, nullptr, FALSE));
  void* interface = nullptr;
  ASSERT_STATUS(EFI_SUCCESS,
                bs->OpenProtocol(device, &kProtocolA, &interface, app, device, EFI_OPEN_PROTOCOL_GET_PROTOCOL));
  // A holder the firmware_ cannot stop keeps the interface in place.
  ASSERT_STATUS(EFI_SUCCESS,
                bs->OpenProtocol(device, &kProtocolA, &interface, app, app, EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER));
  EXPECT_STATUS(EFI_ACCESS_DENIED, bs->UninstallProtocolInterface(device, &kProtocolA, nullptr));
  // The connection is recursive, so the child is offered to the driver as well.
  EXPECT_EQ(
      (std::vector<std::string>{"Supported #3", "Start #3", "Stop #3", "Supported #3", "Start #3", "Supported #4"}),
      driver.calls);
  // The GET_PROTOCOL open is gone; the child's open and the restarted driver's remain.
  std::vector<EFI_OPEN_PROTOCOL_INFORMATION_ENTRY> opens = firmware_.OpenInfo(device, kProtocolA);
  // The order shows that the driver really was restarted. It connected before the child's open was
  // made, yet its open now comes second, because stopping closed the old one and the restart added
  // a new one at the end.
  ASSERT_EQ(2u, opens.size());
  EXPECT_EQ(EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER, opens[0].Attributes);
  EXPECT_EQ(EFI_OPEN_PROTOCOL_BY_DRIVER, opens[1].Attributes);
}

// Reinstalling swaps the interface pointer in place and makes the driver let go of the old one and
// pick up the new one: Stop, then Supported and Start again.
TEST_F(InstallTest, ReinstallReplacesTheInterfaceAndRestartsItsDriver) {
  ToyDriver driver(firmware_, kProtocolA);
  int old_interface = 0, new_interface = 0;
  EFI_HANDLE device = NewHandle(kProtocolA, &old_interface);
  ASSERT_STATUS(EFI_SUCCESS, bs->InstallProtocolInterface(&device, &kProtocolB, EFI_NATIVE_INTERFACE, nullptr));
  ASSERT_STATUS(EFI_SUCCESS, bs->ConnectController(device, nullptr, nullptr, FALSE));
  // The old and new pointers are swapped here, so the old one does not match what is installed.
  // The call must fail before it touches the driver; otherwise the recorded calls would show a
  // further Stop.
  EXPECT_STATUS(EFI_NOT_FOUND, bs->ReinstallProtocolInterface(device, &kProtocolA, &new_interface, &old_interface));
  ASSERT_STATUS(EFI_SUCCESS, bs->ReinstallProtocolInterface(device, &kProtocolA, &old_interface, &new_interface));
  EXPECT_EQ(&new_interface, firmware_.InterfaceOn(device, kProtocolA));
  // ProtocolA keeps its place ahead of ProtocolB. An uninstall followed by an install would have
  // moved it to the end.
  EXPECT_EQ((std::vector<EFI_GUID>{kProtocolA, kProtocolB}), firmware_.ProtocolsOn(device));
  EXPECT_EQ((std::vector<std::string>{"Supported #3", "Start #3", "Stop #3", "Supported #3", "Start #3"}),
            driver.calls);
  EXPECT_EQ(std::vector<std::string>{"#3 ProtocolA"}, EffectTexts(sim::EffectKind::ProtocolReinstalled));
}

TEST_F(InstallTest, InstallMultipleInstallsEveryPairOnOneHandle) {
  int a = 0;
  EFI_HANDLE handle = nullptr;
  // The arguments are pairs of protocol and interface, ended by a null protocol. The null after
  // kProtocolB is therefore that pair's interface and does not end the list.
  ASSERT_STATUS(EFI_SUCCESS, bs->InstallMultipleProtocolInterfaces(&handle, &kProtocolA, &a, &kProtocolB, nullptr,
                                                                   &EFI_DEVICE_PATH_PROTOCOL_GUID,
                                                                   Path("PciRoot(0x0)/Pci(0x2,0x0)"), nullptr));
  EXPECT_EQ((std::vector<EFI_GUID>{kProtocolA, kProtocolB, EFI_DEVICE_PATH_PROTOCOL_GUID}),
            firmware_.ProtocolsOn(handle));
  // InterfaceOn returns null for ProtocolB because a null interface was installed, so the pointer
  // alone cannot prove that the protocol is present. HasProtocol settles that.
  EXPECT_TRUE(firmware_.HasProtocol(handle, kProtocolB));
  EXPECT_EQ(nullptr, firmware_.InterfaceOn(handle, kProtocolB));
  EXPECT_EQ((std::vector<std::string>{"#2 ProtocolA", "#2 ProtocolB null", "#2 DevicePath PciRoot(0x0)/Pci(0x2,0x0)"}),
            EffectTexts(sim::EffectKind::ProtocolInstalled));
  EXPECT_STATUS(EFI_INVALID_PARAMETER, bs->InstallMultipleProtocolInterfaces(nullptr, &kProtocolA, &a, nullptr));
}

// Both calls fail on their second pair, after the first pair was acceptable. Whatever the first
// pair did must be undone, on an existing handle as well as on a new one.
TEST_F(InstallTest, InstallMultipleIsAllOrNothing) {
  EFI_HANDLE existing = NewHandle(kProtocolB);
  EFI_HANDLE handle = existing;
  // ProtocolB is already on the handle, so the second pair is a duplicate. ProtocolA must not stay
  // behind, which the protocol list below confirms.
  EXPECT_STATUS(EFI_INVALID_PARAMETER,
                bs->InstallMultipleProtocolInterfaces(&handle, &kProtocolA, nullptr, &kProtocolB, nullptr, nullptr));
  EXPECT_EQ(existing, handle);
  EXPECT_EQ(std::vector<EFI_GUID>{kProtocolB}, firmware_.ProtocolsOn(existing));

  EFI_HANDLE fresh = nullptr;
  // Here the duplicate lies within the list itself. The handle that the first ProtocolA would have
  // created must vanish again, so `fresh` reads null and the count stays at the image handle plus
  // `existing`.
  EXPECT_STATUS(EFI_INVALID_PARAMETER,
                bs->InstallMultipleProtocolInterfaces(&fresh, &kProtocolA, nullptr, &kProtocolA, nullptr, nullptr));
  EXPECT_EQ(nullptr, fresh);
  EXPECT_EQ(2u, firmware_.Handles().size());
}

// The path is checked before anything is installed: no handle appears and nobody is told.
TEST_F(InstallTest, InstallMultipleRefusesADevicePathAnotherHandleHas) {
  NewPathHandle("PciRoot(0x0)/Pci(0x2,0x0)");
  int notified = 0;
  // The firmware calls notification functions with the Microsoft calling convention, so the lambda
  // has to declare it. It captures nothing, which lets it convert to a plain function pointer; the
  // counter arrives through the context.
  auto count = [](EFI_EVENT, void* context) __attribute__((ms_abi)) { ++*static_cast<int*>(context); };
  EFI_EVENT event = nullptr;
  void* key = nullptr;
  ASSERT_STATUS(EFI_SUCCESS, bs->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, count, &notified, &event));
  ASSERT_STATUS(EFI_SUCCESS, bs->RegisterProtocolNotify(&kProtocolA, event, &key));
  // The setup above leaves effects of its own. Clearing them lets the later check for an empty
  // list speak for the refused install alone.
  firmware_.Effects().Clear();
  EFI_HANDLE handle = nullptr;
  // ProtocolA comes first in the list and the clashing path second, so installing pair by pair and
  // undoing on failure would already have signalled the event.
  EXPECT_STATUS(EFI_ALREADY_STARTED,
                bs->InstallMultipleProtocolInterfaces(&handle, &kProtocolA, nullptr, &EFI_DEVICE_PATH_PROTOCOL_GUID,
                                                      Path("PciRoot(0x0)/Pci(0x2,0x0)"), nullptr));
  EXPECT_EQ(nullptr, handle);
  EXPECT_EQ(2u, firmware_.Handles().size());
  EXPECT_EQ(0, notified);
  EXPECT_TRUE(firmware_.Effects().Entries().empty());
  void* interface = nullptr;
  // A zero counter only shows that the event was not signalled. Asking with the registration key
  // shows that no installation was queued for it either.
  EXPECT_STATUS(EFI_NOT_FOUND, bs->LocateProtocol(&kProtocolA, key, &interface));
  // A longer or shorter path is another device.
  EXPECT_STATUS(EFI_SUCCESS,
                bs->InstallMultipleProtocolInterfaces(&handle, &EFI_DEVICE_PATH_PROTOCOL_GUID,
                                                      Path("PciRoot(0x0)/Pci(0x2,0x0)/Pci(0x0,0x0)"), nullptr));
  // The handle now carries the longer path. Without this reset the next call would try to add a
  // second device path to the same handle, which is refused as a duplicate protocol.
  handle = nullptr;
  EXPECT_STATUS(EFI_SUCCESS, bs->InstallMultipleProtocolInterfaces(&handle, &EFI_DEVICE_PATH_PROTOCOL_GUID,
                                                                   Path("PciRoot(0x0)"), nullptr));
}

TEST_F(InstallTest, UninstallMultipleIsAllOrNothing) {
  int a = 0;
  EFI_HANDLE handle = nullptr;
  ASSERT_STATUS(EFI_SUCCESS,
                bs->InstallMultipleProtocolInterfaces(&handle, &kProtocolA, &a, &kProtocolB, nullptr, nullptr));
  // ProtocolA matches but ProtocolC is not on the handle, so ProtocolA must be back afterwards
  // with its original pointer. The set call reports EFI_INVALID_PARAMETER where a single uninstall
  // would report EFI_NOT_FOUND.
  EXPECT_STATUS(EFI_INVALID_PARAMETER,
                bs->UninstallMultipleProtocolInterfaces(handle, &kProtocolA, &a, &kProtocolC, nullptr, nullptr));
  EXPECT_TRUE(firmware_.HasProtocol(handle, kProtocolA));
  EXPECT_EQ(&a, firmware_.InterfaceOn(handle, kProtocolA));

  // The last interface goes only with the last pair: the handle survives a failure after it.
  EXPECT_STATUS(EFI_INVALID_PARAMETER, bs->UninstallMultipleProtocolInterfaces(handle, &kProtocolA, &a, &kProtocolB,
                                                                               nullptr, &kProtocolC, nullptr, nullptr));
  EXPECT_TRUE(firmware_.IsValidHandle(handle));
  EXPECT_EQ(2u, firmware_.ProtocolsOn(handle).size());

  // The pairs need not follow the order of installation. This time every pair matches, so both
  // interfaces go and the handle with them.
  EXPECT_STATUS(EFI_SUCCESS,
                bs->UninstallMultipleProtocolInterfaces(handle, &kProtocolB, nullptr, &kProtocolA, &a, nullptr));
  EXPECT_FALSE(firmware_.IsValidHandle(handle));
}

}  // namespace
}  // namespace sim_test
