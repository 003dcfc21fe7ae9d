// Finding regions in the flash device map: by type and instance, with their digests checked
// unless an entry waives it, inside the table's own bounds, and never after boot services.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "boot/exit_boot_services.h"
#include "tests/flash/flash_map_fixture.h"
#include "tests/support/service_override.h"

namespace flash_map_test {
namespace {

// Two data regions, a waived one of another type, and an unrelated one between them.
flashmap::Layout TwoDataRegions() {
  return LayoutOf({RegionOf(kDataRegion, 0x1000, 0x800, 0x11),
                   RegionOf(kOtherRegion, 0x2000, 0x100, 0x22, flashmap::kUnverified | 0x40),
                   RegionOf(kDataRegion, 0x3000, 0x1000, 0x33)});
}

using FlashMapTest = DeviceMapTest;

TEST_F(FlashMapTest, InstancesCountEntriesOfTheTypeInTableOrder) {
  ASSERT_STATUS(EFI_SUCCESS, Boot(TwoDataRegions()));
  struct Case {
    UINT8 instance;
    EFI_STATUS status;
    EFI_PHYSICAL_ADDRESS address;
    UINT64 size;
  } cases[] = {
      {1, EFI_SUCCESS, kFlashBase + 0x1000, 0x800},
      {2, EFI_SUCCESS, kFlashBase + 0x3000, 0x1000},
      {3, EFI_NOT_FOUND, 0, 0},
      {0, EFI_NOT_FOUND, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "instance " << unsigned{c.instance});
    address_ = size_ = 0;
    EXPECT_STATUS(c.status, Find(kDataRegionGuid, c.instance));
    EXPECT_EQ(address_, c.address);
    EXPECT_EQ(size_, c.size);
    EXPECT_EQ(pcm::FlashMapFindAddress(kDataRegionGuid, c.instance), reinterpret_cast<void*>(c.address));
    EXPECT_EQ(pcm::FlashMapFindSize(kDataRegionGuid, c.instance), c.size);
  }
  pcm::FlashRegionId id;
  UINT64 offset = 0;
  UINT32 attributes = 0;
  EXPECT_STATUS(EFI_INVALID_PARAMETER, pcm::FlashMapLookup(kDataRegionGuid, 0, &id, &offset, &size_, &attributes));
}

TEST_F(FlashMapTest, ALookupHandsBackTheEntryAsTheTableHoldsIt) {
  flashmap::Layout layout = TwoDataRegions();
  layout.regions[1].id = *flashmap::ParseGuid("00112233-4455-6677-8899-AABBCCDDEEFF");
  ASSERT_STATUS(EFI_SUCCESS, Boot(layout));
  pcm::FlashRegionId id;
  UINT64 offset = 0;
  UINT32 attributes = 0;
  ASSERT_STATUS(EFI_SUCCESS, pcm::FlashMapLookup(kOtherRegionGuid, 1, &id, &offset, &size_, &attributes));
  EXPECT_EQ(0, std::memcmp(id.Bytes, layout.regions[1].id.data(), sizeof id.Bytes));
  EXPECT_EQ(offset, 0x2000u);
  EXPECT_EQ(size_, 0x100u);
  EXPECT_EQ(attributes, flashmap::kUnverified | 0x40);  // the platform's own bits come back as they are
  EXPECT_EQ(pcm::FlashMapBase(), kFlashBase);
}

TEST_F(FlashMapTest, OnlyRegionsWhoseContentsMatchTheirDigestAreHandedOut) {
  ASSERT_STATUS(EFI_SUCCESS, Boot(TwoDataRegions()));
  const size_t hashed_at_startup = platform_->Hash()->Log().size();
  ASSERT_STATUS(EFI_SUCCESS, Find(kDataRegionGuid, 2));
  ASSERT_EQ(platform_->Hash()->Log().size(), hashed_at_startup + 1);
  EXPECT_EQ(platform_->Hash()->Log().back().address, kFlashBase + 0x3000);
  EXPECT_EQ(platform_->Hash()->Log().back().size, 0x1000u);

  Reprogram(0x3FFF, {0x00});  // the last byte of the second data region
  pcm::FlashRegionId id;
  UINT64 offset = 0;
  UINT32 attributes = 0;
  EXPECT_STATUS(EFI_SECURITY_VIOLATION, pcm::FlashMapLookup(kDataRegionGuid, 2, &id, &offset, &size_, &attributes));
  EXPECT_STATUS(EFI_NOT_FOUND, Find(kDataRegionGuid, 2));
  EXPECT_STATUS(EFI_SUCCESS, Find(kDataRegionGuid, 1));

  // A waived entry is handed out unhashed, whatever its contents.
  Reprogram(0x2000, {0xFF, 0xFF});
  const size_t hashed = platform_->Hash()->Log().size();
  EXPECT_STATUS(EFI_SUCCESS, Find(kOtherRegionGuid, 1));
  EXPECT_EQ(platform_->Hash()->Log().size(), hashed);
}

// A region of no bytes never verifies: its lookup fails as a bad digest does, while the same
// entry with the check waived is handed out as the table holds it.
TEST_F(FlashMapTest, ARegionOfNoBytesIsHandedOutOnlyWithItsCheckWaived) {
  ASSERT_STATUS(EFI_SUCCESS, Boot(LayoutOf({RegionOf(kDataRegion, 0x1000, 0, 0x11),
                                            RegionOf(kOtherRegion, 0x2000, 0, 0x22, flashmap::kUnverified)})));
  pcm::FlashRegionId id;
  UINT64 offset = 0;
  UINT32 attributes = 0;
  EXPECT_STATUS(EFI_SECURITY_VIOLATION, pcm::FlashMapLookup(kDataRegionGuid, 1, &id, &offset, &size_, &attributes));
  EXPECT_STATUS(EFI_NOT_FOUND, Find(kDataRegionGuid, 1));
  EXPECT_EQ(pcm::FlashMapFindAddress(kDataRegionGuid, 1), nullptr);
  size_ = 1;
  ASSERT_STATUS(EFI_SUCCESS, Find(kOtherRegionGuid, 1));
  EXPECT_EQ(address_, kFlashBase + 0x2000);
  EXPECT_EQ(size_, 0u);
}

TEST_F(FlashMapTest, AFailingHashIsASecurityViolation) {
  ASSERT_STATUS(EFI_SUCCESS, Boot(TwoDataRegions()));
  platform_->Hash()->FailHashing(EFI_DEVICE_ERROR);
  pcm::FlashRegionId id;
  UINT64 offset = 0;
  UINT32 attributes = 0;
  EXPECT_STATUS(EFI_SECURITY_VIOLATION, pcm::FlashMapLookup(kDataRegionGuid, 1, &id, &offset, &size_, &attributes));
  firmware_.FailAllocationsAfter(0);  // no pool for the digest
  platform_->Hash()->FailHashing(EFI_SUCCESS);
  EXPECT_STATUS(EFI_SECURITY_VIOLATION, pcm::FlashMapLookup(kDataRegionGuid, 1, &id, &offset, &size_, &attributes));
}

// What a header with a fault makes of every lookup, the waived entry's included: one field of
// `width` bytes set to `value`, and the byte sum made good again where `reseal` says so.
struct HeaderCase {
  const char* fault;
  uint64_t field;
  unsigned width;
  uint32_t value;
  bool reseal;
  EFI_STATUS waived;    // the lookup of the waived entry
  EFI_STATUS verified;  // of a data region
  EFI_STATUS count;     // FlashMapEntryCount
};

void PrintTo(const HeaderCase& c, std::ostream* out) { *out << c.fault; }

class FlashMapHeaderTest : public DeviceMapTest, public testing::WithParamInterface<HeaderCase> {};

TEST_P(FlashMapHeaderTest, DecidesEveryLookup) {
  const HeaderCase& c = GetParam();
  ASSERT_STATUS(EFI_SUCCESS, Boot(TwoDataRegions(), [&](std::vector<uint8_t>& image) {
                  std::memcpy(image.data() + c.field, &c.value, c.width);
                  if (c.reseal) flashmap::SealHeader(image, 0);
                }));
  pcm::FlashRegionId id;
  UINT64 offset = 0;
  UINT32 attributes = 0;
  UINT8 count = 0;
  EXPECT_STATUS(c.waived, pcm::FlashMapLookup(kOtherRegionGuid, 1, &id, &offset, &size_, &attributes));
  EXPECT_STATUS(c.verified, pcm::FlashMapLookup(kDataRegionGuid, 1, &id, &offset, &size_, &attributes));
  EXPECT_STATUS(c.count, pcm::FlashMapEntryCount(&count));
}

constexpr uint64_t kReservedByte = 0x12;
constexpr uint32_t kNoWholeEntry = flashmap::kHeaderBytes + flashmap::kEntryBytes - 1;

INSTANTIATE_TEST_SUITE_P(
    Faults, FlashMapHeaderTest,
    testing::Values(
        HeaderCase{"sound", kHashTypeField, 1, 0, true, EFI_SUCCESS, EFI_SUCCESS, EFI_SUCCESS},
        HeaderCase{"byte sum not 0", kReservedByte, 1, 1, false, EFI_SECURITY_VIOLATION, EFI_SECURITY_VIOLATION,
                   EFI_SECURITY_VIOLATION},
        HeaderCase{"signature", 0, 1, 'X', true, EFI_NOT_FOUND, EFI_NOT_FOUND, EFI_NOT_FOUND},
        HeaderCase{"hash type 1", kHashTypeField, 1, 1, true, EFI_SUCCESS, EFI_SECURITY_VIOLATION, EFI_SUCCESS},
        // Tables that cannot hold an entry are no tables: nothing is read from them.
        HeaderCase{"entry size 0", kEntrySizeField, 4, 0, true, EFI_NOT_FOUND, EFI_NOT_FOUND, EFI_NOT_FOUND},
        HeaderCase{"entry size below an entry", kEntrySizeField, 4, flashmap::kEntryBytes - 1, true, EFI_NOT_FOUND,
                   EFI_NOT_FOUND, EFI_NOT_FOUND},
        HeaderCase{"entry offset beyond the map length", kEntryOffsetField, 4, 0x1000, true, EFI_NOT_FOUND,
                   EFI_NOT_FOUND, EFI_NOT_FOUND},
        HeaderCase{"no room for a whole entry", kMapLengthField, 4, kNoWholeEntry, true, EFI_NOT_FOUND, EFI_NOT_FOUND,
                   EFI_NOT_FOUND}),
    [](const testing::TestParamInfo<HeaderCase>& info) {
      std::string name = info.param.fault;
      for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

// The sum covers the header's last byte, the top of FlashBase, too. Apart from the table above:
// the byte moves the base where no memory lies, so the table holds only a waived entry, which
// no lookup reads through.
TEST_F(FlashMapTest, TheByteSumCountsTheHeadersLastByte) {
  ASSERT_STATUS(EFI_SUCCESS, Boot(LayoutOf({RegionOf(kOtherRegion, 0x2000, 0x100, 0x22, flashmap::kUnverified)}),
                                  [](std::vector<uint8_t>& image) { ++image[0x1B]; }));
  pcm::FlashRegionId id;
  UINT64 offset = 0;
  UINT32 attributes = 0;
  UINT8 count = 0;
  EXPECT_STATUS(EFI_SECURITY_VIOLATION, pcm::FlashMapLookup(kOtherRegionGuid, 1, &id, &offset, &size_, &attributes));
  EXPECT_STATUS(EFI_SECURITY_VIOLATION, pcm::FlashMapEntryCount(&count));
}

TEST_F(FlashMapTest, AnEntryIsReadOnlyWhenItLiesWhollyInsideTheMapLength) {
  // The third entry's last byte lies beyond the map length: it is not there, however sound.
  ASSERT_STATUS(EFI_SUCCESS, Boot(TwoDataRegions(), [](std::vector<uint8_t>& image) {
                  Put<uint32_t>(image, kMapLengthField, static_cast<uint32_t>(EntryAt(3) - 1));
                  flashmap::SealHeader(image, 0);
                }));
  EXPECT_STATUS(EFI_SUCCESS, Find(kDataRegionGuid, 1));
  EXPECT_STATUS(EFI_NOT_FOUND, Find(kDataRegionGuid, 2));
  UINT8 count = 0;
  ASSERT_STATUS(EFI_SUCCESS, pcm::FlashMapEntryCount(&count));
  EXPECT_EQ(count, 2u);
}

TEST_F(FlashMapTest, TheEntryCountIsTheStridesTheEntryAreaHolds) {
  ASSERT_STATUS(EFI_SUCCESS, Boot(TwoDataRegions()));
  UINT8 count = 0;
  ASSERT_STATUS(EFI_SUCCESS, pcm::FlashMapEntryCount(&count));
  EXPECT_EQ(count, 3u);  // MapLength 0x1C + 3 x 0x54, EntryOffset 0x1C, EntrySize 0x54
}

// An entry whose region wraps past the top of the address space names no memory: it is neither
// hashed nor handed out, waived or not. One that ends exactly at the top is whole.
TEST_F(FlashMapTest, ARegionThatWrapsPastTheAddressSpaceIsNeverHashedOrReturned) {
  constexpr uint64_t kTop = ~uint64_t{0};
  ASSERT_STATUS(EFI_SUCCESS, Boot(TwoDataRegions(), [](std::vector<uint8_t>& image) {
                  Put<uint64_t>(image, EntryAt(0) + 0x20, kTop - kFlashBase);  // starts at the last byte
                  Put<uint64_t>(image, EntryAt(0) + 0x28, 2);
                  Put<uint64_t>(image, EntryAt(1) + 0x20, kTop - kFlashBase);  // the waived one: the last byte only
                  Put<uint64_t>(image, EntryAt(1) + 0x28, 1);
                  Put<uint64_t>(image, EntryAt(2) + 0x20, kTop);  // FlashBase + RegionOffset itself wraps
                }));
  const size_t hashed = platform_->Hash()->Log().size();
  pcm::FlashRegionId id;
  UINT64 offset = 0;
  UINT32 attributes = 0;
  EXPECT_STATUS(EFI_SECURITY_VIOLATION, pcm::FlashMapLookup(kDataRegionGuid, 1, &id, &offset, &size_, &attributes));
  EXPECT_STATUS(EFI_SECURITY_VIOLATION, pcm::FlashMapLookup(kDataRegionGuid, 2, &id, &offset, &size_, &attributes));
  EXPECT_EQ(platform_->Hash()->Log().size(), hashed);
  ASSERT_STATUS(EFI_SUCCESS, Find(kOtherRegionGuid, 1));
  EXPECT_EQ(address_, kTop);
  EXPECT_EQ(size_, 1u);
}

TEST_F(FlashMapTest, WithoutATableEveryLookupFindsNothing) {
  sim::PlatformServicesConfig config = Platform();
  ASSERT_STATUS(EFI_SUCCESS, Load(config));  // the database names no table
  EXPECT_STATUS(EFI_NOT_FOUND, Find(kDataRegionGuid, 1));
  UINT8 count = 0;
  EXPECT_STATUS(EFI_NOT_FOUND, pcm::FlashMapEntryCount(&count));
  EXPECT_EQ(pcm::FlashMapBase(), 0u);
}

TEST_F(FlashMapTest, WithoutTheHashProtocolNothingIsReadyUntilItArrives) {
  sim::PlatformServicesConfig config = Platform();
  config.hash = sim::Arrival::Absent;
  ASSERT_STATUS(EFI_SUCCESS, Boot(TwoDataRegions(), config));
  pcm::FlashRegionId id;
  UINT64 offset = 0;
  UINT32 attributes = 0;
  // Even the waived entry, which needs no digest, and instance 0, which names no entry.
  EXPECT_STATUS(EFI_NOT_READY, pcm::FlashMapLookup(kOtherRegionGuid, 1, &id, &offset, &size_, &attributes));
  EXPECT_STATUS(EFI_NOT_READY, pcm::FlashMapLookup(kDataRegionGuid, 0, &id, &offset, &size_, &attributes));
  EXPECT_STATUS(EFI_NOT_FOUND, Find(kOtherRegionGuid, 1));
  sim::HashService hash;
  ASSERT_STATUS(EFI_SUCCESS, hash.Install(firmware_));
  EXPECT_STATUS(EFI_SUCCESS, pcm::FlashMapLookup(kOtherRegionGuid, 1, &id, &offset, &size_, &attributes));
  EXPECT_STATUS(EFI_SUCCESS, Find(kDataRegionGuid, 1));
}

TEST_F(FlashMapTest, AfterExitBootServicesEveryLookupIsUnsupportedAndTouchesNothing) {
  ASSERT_STATUS(EFI_SUCCESS, Boot(TwoDataRegions()));
  ASSERT_STATUS(EFI_SUCCESS, firmware_.ExitBootServices());
  ASSERT_TRUE(pcm::ExitBootServicesSeen);
  firmware_.Effects().Clear();
  const size_t hashed = platform_->Hash()->Log().size();

  pcm::FlashRegionId id;
  UINT64 offset = 0;
  UINT32 attributes = 0;
  UINT8 count = 0;
  EXPECT_STATUS(EFI_UNSUPPORTED, pcm::FlashMapLookup(kDataRegionGuid, 1, &id, &offset, &size_, &attributes));
  EXPECT_STATUS(EFI_UNSUPPORTED, Find(kDataRegionGuid, 1));
  EXPECT_STATUS(EFI_UNSUPPORTED, pcm::FlashMapFindForSku(0xFFFF, 1, &address_, &size_));
  EXPECT_STATUS(EFI_UNSUPPORTED, pcm::FlashMapEntryCount(&count));
  EXPECT_EQ(pcm::FlashMapFindAddress(kDataRegionGuid, 1), nullptr);
  EXPECT_EQ(pcm::FlashMapFindSize(kDataRegionGuid, 1), 0u);
  EXPECT_EQ(pcm::FlashMapFindAddressForSku(0xFFFF, 1), nullptr);
  // No boot service was called (that would be a fault) and nothing was hashed.
  EXPECT_TRUE(firmware_.Effects().Entries().empty());
  EXPECT_EQ(platform_->Hash()->Log().size(), hashed);
}

// Fails as a careless database might, leaving the caller's slot as it was.
EFI_STATUS EFIAPI RefuseToLocate(const EFI_GUID*, void*, void**) { return EFI_NOT_FOUND; }

// Inside SMM the hash protocol is looked for in SMRAM's database, and only there.
TEST_F(FlashMapTest, InsideSmmTheHashProtocolIsLocatedInSmram) {
  sim::PlatformServicesConfig config = Platform();
  config.smm = sim::SmmPresence::DriverInsideSmm;
  ASSERT_STATUS(EFI_SUCCESS, Boot(TwoDataRegions(), config));  // the hash protocol goes to SMRAM
  ASSERT_NE(pcm::SmmServices, nullptr);
  EXPECT_STATUS(EFI_SUCCESS, Find(kDataRegionGuid, 1));

  EFI_HASH_PROTOCOL* hash = nullptr;
  EXPECT_STATUS(EFI_SUCCESS, pcm::LocateInterface(&hash));
  EXPECT_EQ(hash, platform_->Hash()->Protocol());
  for (EFI_HANDLE handle : firmware_.Handles()) EXPECT_FALSE(firmware_.HasProtocol(handle, EFI_HASH_PROTOCOL_GUID));
}

TEST_F(FlashMapTest, LocateInterfaceLooksOnlyInTheDatabaseOfItsPhase) {
  sim::PlatformServicesConfig config = Platform();
  config.hash = sim::Arrival::Absent;
  config.smm = sim::SmmPresence::DriverInsideSmm;
  ASSERT_STATUS(EFI_SUCCESS, Boot(TwoDataRegions(), config));
  sim::HashService boot_services_hash;
  ASSERT_STATUS(EFI_SUCCESS, boot_services_hash.Install(firmware_));

  EFI_HASH_PROTOCOL* hash = boot_services_hash.Protocol();  // a failed lookup leaves null
  EXPECT_STATUS(EFI_NOT_FOUND, pcm::LocateInterface(&hash));
  EXPECT_EQ(hash, nullptr);
  EXPECT_STATUS(EFI_NOT_FOUND, Find(kDataRegionGuid, 1));

  // A database that fails without clearing the slot still leaves null behind.
  {
    ServiceOverride<EFI_LOCATE_PROTOCOL> refuse(platform_->SmmModel()->Table()->SmmLocateProtocol, RefuseToLocate);
    hash = boot_services_hash.Protocol();
    EXPECT_STATUS(EFI_NOT_FOUND, pcm::LocateInterface(&hash));
    EXPECT_EQ(hash, nullptr);
  }

  // Outside SMM the same lookup finds it.
  EFI_SMM_SYSTEM_TABLE2* smm = pcm::SmmServices;
  pcm::SmmServices = nullptr;
  EXPECT_STATUS(EFI_SUCCESS, pcm::LocateInterface(&hash));
  EXPECT_EQ(hash, boot_services_hash.Protocol());
  pcm::SmmServices = smm;
}

}  // namespace
}  // namespace flash_map_test
