// The package list the driver builds from its package arrays and hands to the HII database.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "strings/boot_string_package.h"
#include "strings/hii_protocols.h"
#include "tests/strings/strings_fixture.h"
#include "tests/support/service_override.h"

namespace strings_test {
namespace {

// What NewPackageList was given, on its way to the database.
struct Handed {
  // A copy of the bytes, since the sender may free its buffer as soon as the call returns.
  std::vector<uint8_t> list;
  EFI_HANDLE device = nullptr;
};
// Global because a protocol function is a plain pointer and has no other place to leave its
// findings.
Handed handed;
EFI_HII_DATABASE_NEW_PACK database_new_list = nullptr;

// Records the list and then forwards it, so the driver still receives a real handle and loads as
// usual.
EFI_STATUS EFIAPI RecordingNewPackageList(const EFI_HII_DATABASE_PROTOCOL* This,
                                          const EFI_HII_PACKAGE_LIST_HEADER* PackageList, EFI_HANDLE DriverHandle,
                                          EFI_HII_HANDLE* Handle) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(PackageList);
  // PackageLength covers the whole list, header included, so it also marks where the copy ends.
  handed = {{bytes, bytes + PackageList->PackageLength}, DriverHandle};
  return database_new_list(This, PackageList, DriverHandle, Handle);
}

EFI_STATUS EFIAPI RefusingNewPackageList(const EFI_HII_DATABASE_PROTOCOL*, const EFI_HII_PACKAGE_LIST_HEADER*,
                                         EFI_HANDLE, EFI_HII_HANDLE* Handle) {
  *Handle = reinterpret_cast<EFI_HII_HANDLE>(0x1234);  // left behind, but the status says no
  return EFI_INVALID_PARAMETER;
}

class RegistrationTest : public StringsTest {
 protected:
  // Takes the vector by value to append the null pointer that ends the argument array, leaving the
  // caller's list as it was.
  EFI_HII_HANDLE Register(std::vector<const uint8_t*> arrays) {
    arrays.push_back(nullptr);
    return pcm::StringPackagesRegister(kTestListGuid, firmware_.DriverImageHandle(), arrays.data());
  }
};

TEST_F(RegistrationTest, TheDriversListIs7681BytesOfItsPackagesAfterTheHeaderEndingInTheEndPackage) {
  handed = {};
  // The steps of Load() are spelled out here because the override has to go in after the platform
  // exists and before the driver registers its package.
  sim::PlatformServicesConfig config;
  platform_ = std::make_unique<sim::PlatformServices>(firmware_, config);
  // Saved before the override replaces it; read afterwards, it would be the recorder itself, which
  // would then call itself without end.
  database_new_list = platform_->Hii()->Database()->NewPackageList;
  ServiceOverride recording(platform_->Hii()->Database()->NewPackageList, RecordingNewPackageList);
  ASSERT_STATUS(EFI_SUCCESS, firmware_.LoadDriver(sim::LinkedDriver()));
  SetPoolBaseline();

  const std::vector<uint8_t>& list = handed.list;
  // A 20-byte list header, 7657 bytes of packages and a 4-byte end package: 7681.
  ASSERT_EQ(list.size(), 7681u);
  EXPECT_EQ(std::memcmp(list.data(), &pcm::StringPackageListGuid, 16), 0);
  // The total length follows the 16-byte GUID, low byte first.
  EXPECT_EQ(list[16] | list[17] << 8 | list[18] << 16 | list[19] << 24, 7681);
  const std::vector<uint8_t> array = BootPackageArray();
  // The array's own 4-byte length prefix has no place in a package list, so the comparison starts
  // after it.
  EXPECT_EQ(std::vector<uint8_t>(list.begin() + 20, list.end() - 4),
            std::vector<uint8_t>(array.begin() + 4, array.end()));
  // A package header alone: length 4, type 0xDF.
  EXPECT_EQ(std::vector<uint8_t>(list.end() - 4, list.end()), (std::vector<uint8_t>{0x04, 0x00, 0x00, 0xDF}));
  EXPECT_EQ(handed.device, firmware_.DriverImageHandle());
  EXPECT_NE(pcm::StringPackageHandle, nullptr);
}

TEST_F(RegistrationTest, ArraysJoinInArgumentOrderAndTheBuiltListIsFreed) {
  ASSERT_STATUS(EFI_SUCCESS, Load());
  // Both packages give string 1 the same text, so only the languages tell the two arrays apart.
  const std::vector<uint8_t> first = PackageArray({StringPackage("a", {u"A"})});
  const std::vector<uint8_t> second = PackageArray({StringPackage("b", {u"A"})});
  const size_t pool_before = firmware_.LivePoolAllocations();
  EFI_HII_HANDLE list = Register({first.data(), second.data()});
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(firmware_.LivePoolAllocations(), pool_before);  // the database keeps its own copy
  char languages[8] = {};
  UINTN size = sizeof languages;
  ASSERT_STATUS(EFI_SUCCESS, Strings()->GetLanguages(Strings(), list, languages, &size));
  EXPECT_STREQ(languages, "a;b");
  EXPECT_EQ(Read(list, 1, "b"), u"A");
}

TEST_F(RegistrationTest, NothingToRegisterNoMemoryOrARefusalGiveNoHandle) {
  ASSERT_STATUS(EFI_SUCCESS, Load());
  const std::vector<uint8_t> empty = PackageArray({});
  // A prefix of 3 is less than the four bytes it occupies. The valid array passed after it below
  // must not be registered on its own either.
  const std::vector<uint8_t> short_prefix = {3, 0, 0, 0};
  const std::vector<uint8_t> one = PackageArray({StringPackage("a", {u"A"})});
  EXPECT_EQ(pcm::StringPackagesRegister(kTestListGuid, nullptr, nullptr), nullptr);
  EXPECT_EQ(Register({}), nullptr);
  EXPECT_EQ(Register({empty.data()}), nullptr);
  EXPECT_EQ(Register({short_prefix.data(), one.data()}), nullptr);

  firmware_.FailAllocationsAfter(0);
  EXPECT_EQ(Register({one.data()}), nullptr);
  // Allocation has to work again here, or the refusal below would go untested behind another
  // memory failure.
  firmware_.StopFailingAllocations();

  {
    // The braces end the override before the remaining checks.
    ServiceOverride refusing(Hii().Database()->NewPackageList, RefusingNewPackageList);
    EXPECT_EQ(Register({one.data()}), nullptr);
  }
  // Still one list, so none of the failed attempts left anything in the database.
  EXPECT_EQ(Hii().PackageLists().size(), 1u);  // the driver's own

  // Comes last, because without this pointer any later registration would fail for this reason
  // alone.
  pcm::HiiDatabase = nullptr;  // a firmware without an HII database
  EXPECT_EQ(Register({one.data()}), nullptr);
}

}  // namespace
}  // namespace strings_test
