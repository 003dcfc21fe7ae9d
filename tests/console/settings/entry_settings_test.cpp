// The entry point as each build of the driver behaves: this file is compiled into the default
// build and into every settings variant, and expects what that build's settings call for.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "build_settings.h"
#include "console/component_name.h"
#include "console/registration.h"
#include "lib/firmware_tables.h"
#include "platform/protocols/component_name.h"
#include "platform/protocols/driver_binding.h"
#include "platform/protocols/loaded_image.h"
#include "platform/status.h"
#include "sim/core/firmware.h"
#include "sim/text/guid_text.h"
#include "tests/support/simulated_firmware_test.h"

namespace {

// The order is part of the result, because callers compare the whole vector with what the firmware
// lists on a handle: the binding, then the first name protocol, then the second. A build that
// disables only ComponentName expects the binding followed by ComponentName2.
std::vector<EFI_GUID> ExpectedBindingProtocols() {
  std::vector<EFI_GUID> protocols = {EFI_DRIVER_BINDING_PROTOCOL_GUID};
  if (!pcm::ComponentNameDisabled) protocols.push_back(EFI_COMPONENT_NAME_PROTOCOL_GUID);
  if (!pcm::ComponentName2Disabled) protocols.push_back(EFI_COMPONENT_NAME2_PROTOCOL_GUID);
  return protocols;
}

std::vector<EFI_HANDLE> HandlesWith(const sim::Firmware& firmware, const EFI_GUID& protocol) {
  std::vector<EFI_HANDLE> found;
  for (EFI_HANDLE handle : firmware.Handles())
    if (firmware.HasProtocol(handle, protocol)) found.push_back(handle);
  return found;
}

// Works on its own copy and keeps the order of what remains, so the result can still be compared
// as a list. A protocol that is not in the list changes nothing.
std::vector<EFI_GUID> Without(std::vector<EFI_GUID> protocols, const EFI_GUID& dropped) {
  protocols.erase(std::remove(protocols.begin(), protocols.end(), dropped), protocols.end());
  return protocols;
}

class EntryTest : public test_support::SimulatedFirmwareTest {
 protected:
  EFI_STATUS Load(UINT32 revision = EFI_2_70_SYSTEM_TABLE_REVISION) {
    sim::LoadOptions options;
    options.system_table_revision = revision;
    return LoadKeepingItsPool(sim::LinkedDriver(), options);
  }

  // The driver keeps what its start-up publishes (tables, shared interfaces) for good.
  EFI_STATUS LoadKeepingItsPool(const sim::DriverImage& image, const sim::LoadOptions& options = {}) {
    EFI_STATUS status = firmware_.LoadDriver(image, options);
    // Taken after the load, so that the allocations made during start-up count as part of the
    // baseline. It is set on a failed load too; the caller judges the status.
    SetPoolBaseline();
    return status;
  }
};

TEST_F(EntryTest, InstallsTextInOnTheImageAndTextOutOnANewHandleWithTheEnabledNames) {
  ASSERT_STATUS(EFI_SUCCESS, Load());
  EFI_HANDLE image = firmware_.DriverImageHandle();

  // The loaded image protocol is put on the image handle by the firmware, not by the driver, so it
  // is dropped before comparing. What remains must match exactly, so a protocol installed by
  // mistake fails as surely as a missing one.
  EXPECT_EQ(Without(firmware_.ProtocolsOn(image), EFI_LOADED_IMAGE_PROTOCOL_GUID), ExpectedBindingProtocols());
  EXPECT_EQ(firmware_.InterfaceOn(image, EFI_DRIVER_BINDING_PROTOCOL_GUID), &pcm::TextInBinding);
  EXPECT_EQ(pcm::TextInBinding.ImageHandle, image);
  EXPECT_EQ(pcm::TextInBinding.DriverBindingHandle, image);

  // The handle for text output is created during the load, and the test learns it from the
  // binding, where the entry point records it. The assertion stops the test before an invalid
  // handle is used in the queries below.
  EFI_HANDLE text_out = pcm::TextOutBinding.DriverBindingHandle;
  ASSERT_TRUE(firmware_.IsValidHandle(text_out));
  EXPECT_NE(text_out, image);
  EXPECT_EQ(firmware_.ProtocolsOn(text_out), ExpectedBindingProtocols());
  EXPECT_EQ(firmware_.InterfaceOn(text_out, EFI_DRIVER_BINDING_PROTOCOL_GUID), &pcm::TextOutBinding);
  EXPECT_EQ(pcm::TextOutBinding.ImageHandle, image);

  for (const auto* binding : {&pcm::TextInBinding, &pcm::TextOutBinding}) {
    EXPECT_EQ(binding->Version, 0x0Au);  // the published version, not the driver's constant
    EFI_HANDLE handle = binding->DriverBindingHandle;
    // Both handles must carry the same name instances; there is one pair for the whole driver, not
    // one for each binding.
    if (!pcm::ComponentNameDisabled)
      EXPECT_EQ(firmware_.InterfaceOn(handle, EFI_COMPONENT_NAME_PROTOCOL_GUID), &pcm::ConsoleComponentName);
    if (!pcm::ComponentName2Disabled)
      EXPECT_EQ(firmware_.InterfaceOn(handle, EFI_COMPONENT_NAME2_PROTOCOL_GUID), &pcm::ConsoleComponentName2);
  }
  // Counts across every handle in the firmware, so a binding published on some third handle is
  // caught even though both expected handles look right.
  EXPECT_EQ(HandlesWith(firmware_, EFI_DRIVER_BINDING_PROTOCOL_GUID).size(), 2u);
  EXPECT_TRUE(firmware_.Faults().empty());
}

TEST_F(EntryTest, RecordsTheFirmwarePointers) {
  ASSERT_STATUS(EFI_SUCCESS, Load());
  EXPECT_EQ(pcm::ImageHandle, firmware_.DriverImageHandle());
  EXPECT_EQ(pcm::SystemTable, firmware_.SystemTable());
  EXPECT_EQ(pcm::BootServices, firmware_.BootServices());
  EXPECT_EQ(pcm::RuntimeServices, firmware_.RuntimeServices());
}

TEST_F(EntryTest, AcceptsOrRejectsTheSystemTableRevisionAgainstTheMinimum) {
  struct Case {
    UINT32 revision;
    bool accepted;
  };
  std::vector<Case> cases;
  // A minimum of zero switches the check off: even revision 0 and the largest 32-bit value are
  // accepted.
  if (pcm::MinFirmwareRevision == 0) {
    cases = {{0, true}, {1, true}, {EFI_2_70_SYSTEM_TABLE_REVISION, true}, {0xFFFFFFFF, true}};
  } else {
    // Probes both sides of the boundary. The minimum itself is accepted, one below is not.
    // Subtracting 1 cannot wrap, because this branch is reached only with a nonzero minimum.
    cases = {{0, false},
             {pcm::MinFirmwareRevision - 1, false},
             {pcm::MinFirmwareRevision, true},
             {pcm::MinFirmwareRevision + 1, true}};
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "revision 0x" << std::hex << c.revision);
    // Each revision gets a firmware of its own, so handles and pool left by an accepted load
    // cannot blur the comparison for the next one.
    sim::Firmware firmware;
    // Both snapshots must precede the load, since a rejected load is judged by finding exactly
    // these handles and this allocation count again.
    const std::vector<EFI_HANDLE> handles_before = firmware.Handles();
    const size_t pool_before = firmware.LivePoolAllocations();
    sim::LoadOptions options;
    options.system_table_revision = c.revision;

    EFI_STATUS status = firmware.LoadDriver(sim::LinkedDriver(), options);

    if (c.accepted) {
      EXPECT_STATUS(EFI_SUCCESS, status);
      EXPECT_EQ(HandlesWith(firmware, EFI_DRIVER_BINDING_PROTOCOL_GUID).size(), 2u);
    } else {
      // No trace at all: nothing recorded, installed, allocated or written.
      EXPECT_STATUS(EFI_INCOMPATIBLE_VERSION, status);
      // These pointers are globals that outlive a single firmware. Null here therefore relies on
      // each load starting from the image's load-time state, which the last test in this file
      // checks.
      EXPECT_EQ(pcm::ImageHandle, nullptr);
      EXPECT_EQ(pcm::SystemTable, nullptr);
      EXPECT_EQ(firmware.Handles(), handles_before);
      EXPECT_EQ(firmware.LivePoolAllocations(), pool_before);
      EXPECT_EQ(firmware.Effects().Count(sim::EffectKind::VariableWritten), 0u);
    }
  }
}

TEST_F(EntryTest, HooksUnloadOnlyWhenSupported) {
  ASSERT_STATUS(EFI_SUCCESS, Load());
  ASSERT_NE(firmware_.LoadedImage(), nullptr);
  if (!pcm::UnloadSupported) {
    EXPECT_EQ(firmware_.LoadedImage()->Unload, nullptr);
    EXPECT_STATUS(EFI_UNSUPPORTED, firmware_.UnloadDriver());
    return;
  }
  EXPECT_NE(firmware_.LoadedImage()->Unload, nullptr);
  // The firmware frees the image: nothing of it may stay installed.
  EXPECT_STATUS(EFI_SUCCESS, firmware_.UnloadDriver());
  for (const EFI_GUID& protocol : ExpectedBindingProtocols()) EXPECT_TRUE(HandlesWith(firmware_, protocol).empty());
  EXPECT_EQ(firmware_.DriverImageHandle(), nullptr);
  EXPECT_TRUE(firmware_.Faults().empty());
}

// An Unload function the firmware put into the loaded image before the entry point ran.
EFI_STATUS EFIAPI FirmwaresOwnUnload(EFI_HANDLE) { return EFI_SUCCESS; }

// Runs in place of the driver's entry point: it fills in the Unload field and then passes the same
// arguments on to the real entry. The driver thus finds the field already set when it starts.
EFI_STATUS EFIAPI EntryAfterTheFirmwareSetUnload(EFI_HANDLE image, EFI_SYSTEM_TABLE* system_table) {
  EFI_LOADED_IMAGE_PROTOCOL* loaded_image = nullptr;
  EFI_STATUS status = system_table->BootServices->HandleProtocol(image, &EFI_LOADED_IMAGE_PROTOCOL_GUID,
                                                                 reinterpret_cast<void**>(&loaded_image));
  if (EFI_ERROR(status)) return status;
  loaded_image->Unload = FirmwaresOwnUnload;
  return sim::LinkedDriver().entry(image, system_table);
}

TEST_F(EntryTest, LeavesAnUnloadTheFirmwareSetUnlessUnloadIsSupported) {
  sim::DriverImage image = sim::LinkedDriver();
  // Only the entry of this copy is replaced; the rest of the image description remains that of the
  // linked driver.
  image.entry = EntryAfterTheFirmwareSetUnload;
  ASSERT_STATUS(EFI_SUCCESS, LoadKeepingItsPool(image));
  ASSERT_NE(firmware_.LoadedImage(), nullptr);
  if (pcm::UnloadSupported) {
    // With unload support the driver must overwrite the firmware's function with its own; being
    // merely non-null would not prove that, as the field was non-null before.
    EXPECT_NE(firmware_.LoadedImage()->Unload, FirmwaresOwnUnload);
    EXPECT_NE(firmware_.LoadedImage()->Unload, nullptr);
  } else {
    EXPECT_EQ(firmware_.LoadedImage()->Unload, FirmwaresOwnUnload);
  }
}

// An image handle that already carries a driver binding makes the first installation fail as a
// whole; the second binding must still be installed and the entry point still succeed.
EFI_DRIVER_BINDING_PROTOCOL foreign_binding = {};

EFI_STATUS EFIAPI EntryOnOccupiedImageHandle(EFI_HANDLE image, EFI_SYSTEM_TABLE* system_table) {
  // The handle passed in is not null, so the interface is added to the existing image handle
  // instead of a new one being created. This occupies the place the driver's first binding needs.
  EFI_STATUS status = system_table->BootServices->InstallProtocolInterface(&image, &EFI_DRIVER_BINDING_PROTOCOL_GUID,
                                                                           EFI_NATIVE_INTERFACE, &foreign_binding);
  if (EFI_ERROR(status)) return status;
  return sim::LinkedDriver().entry(image, system_table);
}

TEST_F(EntryTest, StillInstallsTextOutWhenTheImageHandleAlreadyCarriesABinding) {
  sim::DriverImage image = sim::LinkedDriver();
  image.entry = EntryOnOccupiedImageHandle;
  ASSERT_STATUS(EFI_SUCCESS, LoadKeepingItsPool(image));

  EFI_HANDLE image_handle = firmware_.DriverImageHandle();
  EXPECT_EQ(firmware_.InterfaceOn(image_handle, EFI_DRIVER_BINDING_PROTOCOL_GUID), &foreign_binding);
  EXPECT_FALSE(firmware_.HasProtocol(image_handle, EFI_COMPONENT_NAME_PROTOCOL_GUID));
  EXPECT_FALSE(firmware_.HasProtocol(image_handle, EFI_COMPONENT_NAME2_PROTOCOL_GUID));
  EFI_HANDLE text_out = pcm::TextOutBinding.DriverBindingHandle;
  ASSERT_TRUE(firmware_.IsValidHandle(text_out));
  EXPECT_EQ(firmware_.ProtocolsOn(text_out), ExpectedBindingProtocols());
  if (!pcm::UnloadSupported) return;

  // Unloading takes out only what the driver installed: the other binding is not the driver's.
  EXPECT_STATUS(EFI_SUCCESS, firmware_.UnloadDriver());
  EXPECT_EQ(firmware_.InterfaceOn(image_handle, EFI_DRIVER_BINDING_PROTOCOL_GUID), &foreign_binding);
  EXPECT_FALSE(firmware_.IsValidHandle(text_out));
}

// Refuses to run the driver unless the previous boot's pointers are gone before its entry.
EFI_STATUS EFIAPI EntryExpectingLoadTimeState(EFI_HANDLE image, EFI_SYSTEM_TABLE* system_table) {
  // Checks one pointer the entry point records and one handle it obtains by installing, so both
  // kinds of leftover are noticed. EFI_ABORTED then becomes the load status and fails the test.
  if (pcm::ImageHandle != nullptr || pcm::TextOutBinding.DriverBindingHandle != nullptr) return EFI_ABORTED;
  return sim::LinkedDriver().entry(image, system_table);
}

TEST_F(EntryTest, EveryLoadStartsFromTheImagesLoadTimeState) {
  ASSERT_STATUS(EFI_SUCCESS, Load());
  // The first firmware is still alive at this point, so the pointers cannot have been cleared by
  // its destruction; the second load itself has to reset them.
  sim::Firmware second;
  sim::DriverImage image = sim::LinkedDriver();
  image.entry = EntryExpectingLoadTimeState;
  ASSERT_STATUS(EFI_SUCCESS, second.LoadDriver(image));
  EXPECT_EQ(pcm::ImageHandle, second.DriverImageHandle());
}

}  // namespace
