// The start-up steps of the strings: the HII protocols, the package list's registration and the
// firmware identification strings; and the early end of the start-up when no list is registered.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "boot/watched_protocol.h"
#include "console/startup.h"
#include "platform/protocols/driver_binding.h"
#include "strings/boot_string_package.h"
#include "strings/firmware_info_strings.h"
#include "strings/hii_protocols.h"
#include "strings/string_package_startup.h"
#include "tests/strings/strings_fixture.h"
#include "tests/support/service_override.h"

namespace strings_test {
namespace {

constexpr const char* kBootLanguages[] = {"en-US", "fr-FR", "zh-TW", "es-ES", "zh-CN"};

sim::FirmwareInfoFields Identification(std::string first, std::string second, std::string third) {
  sim::FirmwareInfoFields fields;
  fields.texts = {std::move(first), std::move(second), std::move(third)};
  return fields;
}

// U-Boot's HII database refuses every string package that holds a SKIP2 block, as four of the
// driver's five do.
EFI_STATUS EFIAPI RefusingSkipBlocks(const EFI_HII_DATABASE_PROTOCOL*, const EFI_HII_PACKAGE_LIST_HEADER*, EFI_HANDLE,
                                     EFI_HII_HANDLE*) {
  return EFI_INVALID_PARAMETER;
}

// The pool buffers of the expanded package array's size: where they were, and whether one was
// refused or given back.
struct PackageArrayPool {
  EFI_ALLOCATE_POOL allocate = nullptr;
  EFI_FREE_POOL free = nullptr;
  bool refuse = false;
  std::vector<void*> allocated;
  std::vector<void*> freed;
};
PackageArrayPool package_pool;

EFI_STATUS EFIAPI WatchedAllocatePool(EFI_MEMORY_TYPE type, UINTN size, VOID** buffer) {
  if (size != pcm::kBootStringPackageSize) return package_pool.allocate(type, size, buffer);
  if (package_pool.refuse) return EFI_OUT_OF_RESOURCES;
  EFI_STATUS status = package_pool.allocate(type, size, buffer);
  package_pool.allocated.push_back(*buffer);
  return status;
}

EFI_STATUS EFIAPI WatchedFreePool(VOID* buffer) {
  package_pool.freed.push_back(buffer);
  return package_pool.free(buffer);
}

class StartupStringsTest : public StringsTest {
 protected:
  size_t Bindings() {
    size_t bindings = 0;
    for (EFI_HANDLE handle : firmware_.Handles())
      bindings += firmware_.HasProtocol(handle, EFI_DRIVER_BINDING_PROTOCOL_GUID);
    return bindings;
  }

  void LoadWatchingPackageArrayPool(bool refuse) {
    platform_ = std::make_unique<sim::PlatformServices>(firmware_, PlatformWith(std::nullopt));
    package_pool = {firmware_.BootServices()->AllocatePool, firmware_.BootServices()->FreePool, refuse, {}, {}};
    ServiceOverride allocate(firmware_.BootServices()->AllocatePool, WatchedAllocatePool);
    ServiceOverride free(firmware_.BootServices()->FreePool, WatchedFreePool);
    ASSERT_STATUS(EFI_SUCCESS, firmware_.LoadDriver(sim::LinkedDriver()));
    SetPoolBaseline();
  }

  // The start-up ended at the registration: no list, no string set, no watched protocol wait;
  // the bindings are there.
  void ExpectEndedAtRegistration() {
    EXPECT_EQ(pcm::StringPackageHandle, nullptr);
    EXPECT_EQ(firmware_.Effects().Count(sim::EffectKind::HiiStringChanged), 0u);
    EXPECT_EQ(pcm::StartupNotifyEvent.Event(), nullptr);
    EXPECT_EQ(Bindings(), 2u);
  }
};

TEST_F(StartupStringsTest, TheIdentificationTextsReplaceStrings21To23InEveryLanguage) {
  ASSERT_STATUS(EFI_SUCCESS, Load(sim::FirmwareInfoRegion(Identification("TRV.1.04.0217", "TX-2 Rev B", "EC 1.7.3"))));
  EXPECT_NE(pcm::HiiString, nullptr);
  EXPECT_NE(pcm::HiiDatabase, nullptr);
  for (const char* language : kBootLanguages) {
    SCOPED_TRACE(language);
    EXPECT_EQ(Read(21, language), u"TRV.1.04.0217");
    EXPECT_EQ(Read(22, language), u"TX-2 Rev B");
    EXPECT_EQ(Read(23, language), u"EC 1.7.3");
    EXPECT_NE(Read(24, language), u"");  // the rest as the package has it
  }
  EXPECT_EQ(firmware_.Effects().Count(sim::EffectKind::HiiStringChanged), 15u);
  EXPECT_NE(pcm::StartupNotifyEvent.Event(), nullptr);  // the sequence went on to its last step
}

TEST_F(StartupStringsTest, ATextThatDoesNotFit32CharactersKeepsThePackagesString) {
  ASSERT_STATUS(EFI_SUCCESS, Load(sim::FirmwareInfoRegion(Identification("A", "", std::string(32, 'c')))));
  EXPECT_EQ(Read(21, "fr-FR"), u"A");
  EFI_STATUS status = EFI_NOT_FOUND;
  EXPECT_EQ(Read(pcm::StringPackageHandle, 22, "es-ES", &status), u"");  // an empty text is a text
  EXPECT_STATUS(EFI_SUCCESS, status);
  EXPECT_EQ(Read(23, "en-US"), u"(none)");
  Read(pcm::StringPackageHandle, 23, "fr-FR", &status);
  EXPECT_STATUS(EFI_INVALID_LANGUAGE, status);
}

// A text that cannot be read keeps its own string and no other: the two after it are still set.
// The first runs on through its field into the second's, 32 characters before its terminator.
TEST_F(StartupStringsTest, AFirstTextThatDoesNotFitLeavesTheOtherTwoToBeSet) {
  std::vector<uint8_t> region = sim::FirmwareInfoRegion(Identification("A", "Second!", "C"));
  std::fill(region.begin() + 14, region.begin() + 39, static_cast<uint8_t>('a'));
  ASSERT_STATUS(EFI_SUCCESS, Load(region));
  EXPECT_EQ(Read(21, "en-US"), u"(none)");  // the package's own, in its one language
  for (const char* language : kBootLanguages) {
    SCOPED_TRACE(language);
    EXPECT_EQ(Read(22, language), u"Second!");
    EXPECT_EQ(Read(23, language), u"C");
  }
  EXPECT_EQ(firmware_.Effects().Count(sim::EffectKind::HiiStringChanged), 10u);
}

TEST_F(StartupStringsTest, WithoutARegionTheStringsStayAsThePackageHasThem) {
  ASSERT_STATUS(EFI_SUCCESS, Load());
  EXPECT_EQ(Read(21, "en-US"), u"(none)");
  EXPECT_EQ(firmware_.Effects().Count(sim::EffectKind::HiiStringChanged), 0u);
  EXPECT_NE(pcm::StartupNotifyEvent.Event(), nullptr);
}

TEST_F(StartupStringsTest, FirmwareLanguagesOfTheListAreLeftAlone) {
  const std::vector<uint8_t> region = sim::FirmwareInfoRegion(Identification("A", "B", "C"));
  ASSERT_STATUS(EFI_SUCCESS, Load(region));
  // The platform adds a language of its own to the driver's list.
  EFI_STRING_ID id = 0;
  ASSERT_STATUS(EFI_SUCCESS, Strings()->NewString(Strings(), pcm::StringPackageHandle, &id, "x-UEFI-ns", nullptr,
                                                  u"platform", nullptr));
  firmware_.Effects().Clear();

  EXPECT_EQ(pcm::FirmwareInfoStringsStartup(pcm::StringPackageHandle), 23);
  EXPECT_EQ(firmware_.Effects().Count(sim::EffectKind::HiiStringChanged), 15u);
  EFI_STATUS status = EFI_SUCCESS;
  Read(pcm::StringPackageHandle, 21, "x-UEFI-ns", &status);
  EXPECT_STATUS(EFI_INVALID_LANGUAGE, status);
}

TEST_F(StartupStringsTest, ADatabaseThatRefusesTheListEndsTheStartUpAtRegistration) {
  sim::PlatformServicesConfig config = PlatformWith(sim::FirmwareInfoRegion(Identification("A", "B", "C")));
  platform_ = std::make_unique<sim::PlatformServices>(firmware_, config);
  ServiceOverride refusing(platform_->Hii()->Database()->NewPackageList, RefusingSkipBlocks);
  firmware_.Effects().Clear();
  EXPECT_STATUS(EFI_SUCCESS, firmware_.LoadDriver(sim::LinkedDriver()));
  SetPoolBaseline();
  ExpectEndedAtRegistration();
  EXPECT_TRUE(platform_->Hii()->PackageLists().empty());
  // What the sequence returned, which the entry point does not examine; run again to see it.
  EXPECT_STATUS(EFI_ABORTED, pcm::StartupSequence(firmware_.DriverImageHandle(), firmware_.SystemTable()));
  SetPoolBaseline();  // what the second run's steps keep
  // The registration step's own status, which the sequence replaces.
  EXPECT_STATUS(EFI_NOT_STARTED, pcm::StringPackageStartup(firmware_.DriverImageHandle(), firmware_.SystemTable()));
}

TEST_F(StartupStringsTest, ThePackageArrayIsExpandedForTheRegistrationOnly) {
  LoadWatchingPackageArrayPool(false);
  ASSERT_EQ(package_pool.allocated.size(), 1u);
  EXPECT_EQ(std::count(package_pool.freed.begin(), package_pool.freed.end(), package_pool.allocated[0]), 1);
  EXPECT_NE(pcm::StringPackageHandle, nullptr);
}

TEST_F(StartupStringsTest, WithoutRoomToExpandThePackageArrayTheStartUpEndsAtRegistration) {
  LoadWatchingPackageArrayPool(true);
  ExpectEndedAtRegistration();
}

TEST_F(StartupStringsTest, WithoutAnHiiDatabaseTheStartUpEndsAtRegistration) {
  sim::PlatformServicesConfig config;
  config.hii = false;
  ASSERT_STATUS(EFI_SUCCESS, Load(config));
  EXPECT_EQ(pcm::HiiString, nullptr);
  EXPECT_EQ(pcm::HiiDatabase, nullptr);
  ExpectEndedAtRegistration();
}

}  // namespace
}  // namespace strings_test
