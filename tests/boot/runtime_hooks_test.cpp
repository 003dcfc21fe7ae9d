// Runtime pointer registration, SMM detection and the exit-boot-services hook.
#include <gtest/gtest.h>

#include "boot/exit_boot_services.h"
#include "boot/runtime_pointers.h"
#include "console/startup.h"
#include "flash/flash_device.h"
#include "flash/flash_regions.h"
#include "sim/text/hex_text.h"
#include "tests/support/boot_fixture.h"

namespace boot_test {
namespace {

// The address of the driver's variable, not of the registry it points to: the registry records
// which pointer variables it was given.
std::string RegistryAddress() { return sim::HexNumber(reinterpret_cast<uintptr_t>(&pcm::PointerRegistry), 1); }
std::string AddressOf(const void* slot) { return sim::HexNumber(reinterpret_cast<uintptr_t>(slot), 1); }

// The pointers later start-up steps register, in order, and earlier shutdown steps withdraw in
// the reverse order of their steps: the flash regions' three, then the current flash device.
std::vector<std::string> LaterSteps(const char* verb, bool shutdown) {
  // The three regions keep this order in both directions; only the flash device changes place.
  // Registering gives RuntimeServicesCopy, DataRegionAddress, BoardVolumeData, CurrentFlashDevice,
  // while unregistering gives CurrentFlashDevice first and then the same three, unreversed.
  const std::vector<std::string> regions = {AddressOf(&pcm::RuntimeServicesCopy), AddressOf(&pcm::DataRegionAddress),
                                            AddressOf(&pcm::BoardVolumeData)};
  std::vector<std::string> calls;
  if (shutdown) calls.push_back(std::string(verb) + " " + AddressOf(&pcm::CurrentFlashDevice));
  for (const std::string& region : regions) calls.push_back(std::string(verb) + " " + region);
  if (!shutdown) calls.push_back(std::string(verb) + " " + AddressOf(&pcm::CurrentFlashDevice));
  return calls;
}

// Load options that differ from the defaults only in the image's code type, which decides whether
// the driver takes itself for a runtime image.
sim::LoadOptions ImageOf(EFI_MEMORY_TYPE code_type) {
  sim::LoadOptions options;
  options.image_code_type = code_type;
  return options;
}

class RuntimeHooksTest : public BootTest {
 protected:
  // Runs the shutdown steps directly instead of unloading the image, because a build without
  // unload support refuses the unload and would never reach them.
  EFI_STATUS Shutdown() { return pcm::ShutdownSequence(firmware_.DriverImageHandle(), firmware_.SystemTable()); }
};

TEST_F(RuntimeHooksTest, ARegistryThereBeforeTheDriverGetsTheRuntimeImagesPointerAtOnce) {
  sim::PlatformServicesConfig config;
  config.pointer_registry = sim::Arrival::BeforeDriver;
  ASSERT_STATUS(EFI_SUCCESS, Load(config, ImageOf(EfiRuntimeServicesCode)));

  EXPECT_TRUE(pcm::IsRuntimeImage);
  EXPECT_EQ(pcm::PointerRegistry, platform_->Registry()->Protocol());
  // With the registry already present no wait is created at all, which is why the event is null
  // and not merely closed.
  EXPECT_EQ(pcm::PointerRegistryEvent.Event(), nullptr);
  // The driver's own registry pointer goes in first and comes out last, around the four of the
  // later steps. That makes five calls after loading and ten after shutdown, all compared in
  // order.
  std::vector<std::string> calls = {"register " + RegistryAddress()};
  for (const std::string& call : LaterSteps("register", false)) calls.push_back(call);
  EXPECT_EQ(platform_->Registry()->Calls(), calls);

  EXPECT_STATUS(EFI_SUCCESS, Shutdown());
  for (const std::string& call : LaterSteps("unregister", true)) calls.push_back(call);
  calls.push_back("unregister " + RegistryAddress());
  EXPECT_EQ(platform_->Registry()->Calls(), calls);
}

TEST_F(RuntimeHooksTest, ARegistryArrivingLaterIsAwaitedThenRegisteredWithAndTheWaitClosedOnce) {
  sim::PlatformServicesConfig config;
  config.pointer_registry = sim::Arrival::AfterDriver;
  ASSERT_STATUS(EFI_SUCCESS, Load(config, ImageOf(EfiRuntimeServicesCode)));

  EXPECT_NE(pcm::PointerRegistryEvent.Event(), nullptr);
  EXPECT_FALSE(pcm::PointerRegistryEvent.IsOpen());
  EXPECT_EQ(pcm::PointerRegistry, platform_->Registry()->Protocol());
  EXPECT_EQ(platform_->Registry()->Calls(), std::vector<std::string>{"register " + RegistryAddress()});

  size_t open_events = firmware_.OpenEvents();
  EXPECT_STATUS(EFI_SUCCESS, Shutdown());  // a second close would be a fault
  ASSERT_FALSE(platform_->Registry()->Calls().empty());
  EXPECT_EQ(platform_->Registry()->Calls().back(), "unregister " + RegistryAddress());
  // The watched protocol's, the flash regions' and the exit-boot-services events.
  EXPECT_EQ(firmware_.OpenEvents(), open_events - 3);
}

TEST_F(RuntimeHooksTest, ABootServicesImageNeverCallsTheRegistryButStillStopsWaitingForIt) {
  sim::PlatformServicesConfig config;
  config.pointer_registry = sim::Arrival::AfterDriver;
  // No load options are given, so the image keeps the default code type and is not a runtime
  // image.
  ASSERT_STATUS(EFI_SUCCESS, Load(config));
  EXPECT_FALSE(pcm::IsRuntimeImage);
  // The wait ends when the registry arrives even though this image has nothing to register; only
  // the calls to the registry depend on the image type.
  EXPECT_FALSE(pcm::PointerRegistryEvent.IsOpen());
  EXPECT_STATUS(EFI_SUCCESS, Shutdown());
  EXPECT_TRUE(platform_->Registry()->Calls().empty());
  void* pointer = nullptr;
  // An image that is not a runtime image gets EFI_ABORTED although a registry is present, and the
  // empty call list above shows that shutdown did not reach the registry either.
  EXPECT_STATUS(EFI_ABORTED, pcm::RuntimePointerRegister(&pointer));
  EXPECT_STATUS(EFI_ABORTED, pcm::RuntimePointerUnregister(&pointer));
}

TEST_F(RuntimeHooksTest, WithNoRegistryTheWaitStaysOpenUntilShutdownClosesIt) {
  ASSERT_STATUS(EFI_SUCCESS, Load({}, ImageOf(EfiRuntimeServicesCode)));
  EXPECT_TRUE(pcm::PointerRegistryEvent.IsOpen());
  void* pointer = nullptr;
  // The same EFI_ABORTED for the opposite reason: this is a runtime image, but there is no
  // registry to call.
  EXPECT_STATUS(EFI_ABORTED, pcm::RuntimePointerRegister(&pointer));
  EXPECT_STATUS(EFI_SUCCESS, Shutdown());
  EXPECT_FALSE(pcm::PointerRegistryEvent.IsOpen());
  // Shutdown leaves no event open, counting the wait that nothing ever signalled.
  EXPECT_EQ(firmware_.OpenEvents(), 0u);
}

TEST_F(RuntimeHooksTest, OutsideSmmBootServicesEndingIsSeenOnceAndTheHookClosesItself) {
  sim::PlatformServicesConfig config;
  config.smm = sim::SmmPresence::DriverOutsideSmm;
  ASSERT_STATUS(EFI_SUCCESS, Load(config));
  // SMM exists on this platform, but the driver runs outside it, so it holds no SMM table and
  // makes the hook instead.
  EXPECT_EQ(pcm::SmmServices, nullptr);
  ASSERT_TRUE(pcm::ExitBootServicesEvent.IsOpen());
  EXPECT_FALSE(pcm::ExitBootServicesSeen);

  ASSERT_STATUS(EFI_SUCCESS, firmware_.ExitBootServices());
  EXPECT_TRUE(pcm::ExitBootServicesSeen);
  // The hook closes its event as it fires, so a later shutdown must find it closed and leave it
  // alone.
  EXPECT_FALSE(pcm::ExitBootServicesEvent.IsOpen());
}

TEST_F(RuntimeHooksTest, ShutdownClosesAnExitBootServicesHookThatNeverFired) {
  ASSERT_STATUS(EFI_SUCCESS, Load());
  ASSERT_TRUE(pcm::ExitBootServicesEvent.IsOpen());
  EXPECT_STATUS(EFI_SUCCESS, Shutdown());
  EXPECT_FALSE(pcm::ExitBootServicesEvent.IsOpen());
  EXPECT_STATUS(EFI_SUCCESS, Shutdown());  // nothing is closed twice
}

TEST_F(RuntimeHooksTest, InsideSmmNothingIsRegisteredNoHookIsMadeAndTheSmmTableIsKept) {
  sim::PlatformServicesConfig config;
  config.smm = sim::SmmPresence::DriverInsideSmm;
  // The registry is present and the image is a runtime one, so the lack of registrations below can
  // only come from running inside SMM.
  config.pointer_registry = sim::Arrival::BeforeDriver;
  ASSERT_STATUS(EFI_SUCCESS, Load(config, ImageOf(EfiRuntimeServicesCode)));

  EXPECT_EQ(pcm::SmmServices, platform_->SmmModel()->Table());
  EXPECT_EQ(pcm::ExitBootServicesEvent.Event(), nullptr);
  EXPECT_EQ(pcm::PointerRegistry, nullptr);
  // Stays false even though the image was loaded as EfiRuntimeServicesCode.
  EXPECT_FALSE(pcm::IsRuntimeImage);
  EXPECT_EQ(pcm::PointerRegistryEvent.Event(), nullptr);
  EXPECT_TRUE(platform_->Registry()->Calls().empty());
}

// An SMM base protocol that says "inside" but will not hand out the table.
EFI_STATUS EFIAPI AnswerInSmm(const EFI_SMM_BASE2_PROTOCOL*, BOOLEAN* in_smm) {
  *in_smm = TRUE;
  return EFI_SUCCESS;
}
// AnswerInSmm succeeds and says yes, so the step goes on to ask for the table and meets this
// refusal. The distinct status lets the test see which of the two calls failed.
EFI_STATUS EFIAPI RefuseSmst(const EFI_SMM_BASE2_PROTOCOL*, EFI_SMM_SYSTEM_TABLE2**) { return EFI_ACCESS_DENIED; }
EFI_SMM_BASE2_PROTOCOL refusing_smm_base = {AnswerInSmm, RefuseSmst};

TEST_F(RuntimeHooksTest, InsideSmmTheHookStepReportsATableThatCannotBeHad) {
  // The driver learns where it runs at its first question, so the protocol is there before it.
  Build({});
  EFI_HANDLE handle = nullptr;
  ASSERT_STATUS(EFI_SUCCESS, firmware_.BootServices()->InstallProtocolInterface(
                                 &handle, &EFI_SMM_BASE2_PROTOCOL_GUID, EFI_NATIVE_INTERFACE, &refusing_smm_base));
  ASSERT_STATUS(EFI_SUCCESS, Start());
  EXPECT_EQ(pcm::ExitBootServicesEvent.Event(), nullptr);
  EXPECT_STATUS(EFI_ACCESS_DENIED,
                pcm::ExitBootServicesStartup(firmware_.DriverImageHandle(), firmware_.SystemTable()));
  EXPECT_EQ(pcm::SmmServices, nullptr);
}

}  // namespace
}  // namespace boot_test
