// The system table and its service tables, and the services that do not belong to another part.
#include <zlib.h>
#include <cstring>
#include <memory>

#include "tests/sim/firmware_fixture.h"

namespace sim_test {
namespace {

using SystemTableTest = FirmwareTest;

// The checksum covers the whole table with its own field counted as zero, so it is computed over a
// copy and the live table stays untouched. HeaderSize must be the size of the full table, not of
// the header alone.
template <typename Table>
bool HeaderIsValid(const Table& table, UINT64 signature) {
  Table copy = table;
  copy.Hdr.CRC32 = 0;
  return table.Hdr.Signature == signature && table.Hdr.HeaderSize == sizeof table &&
         table.Hdr.CRC32 == crc32(0, reinterpret_cast<const Bytef*>(&copy), sizeof copy);
}

// Reads everything after the header as an array of pointers. This holds for the boot and runtime
// services tables but not for the system table, which mixes in fields that are not pointers, such
// as FirmwareRevision.
template <typename Table>
size_t NullMembers(const Table& table) {
  size_t nulls = 0;
  const auto* members = reinterpret_cast<void* const*>(&table.Hdr + 1);
  for (size_t i = 0; i < (sizeof table - sizeof table.Hdr) / sizeof(void*); ++i) nulls += members[i] == nullptr;
  return nulls;
}

TEST_F(SystemTableTest, TablesAreCompleteAndCarryValidHeaders) {
  EFI_SYSTEM_TABLE* st = firmware_.SystemTable();
  EXPECT_TRUE(HeaderIsValid(*st, EFI_SYSTEM_TABLE_SIGNATURE));
  EXPECT_TRUE(HeaderIsValid(*bs, EFI_BOOT_SERVICES_SIGNATURE));
  EXPECT_TRUE(HeaderIsValid(*rt, EFI_RUNTIME_SERVICES_SIGNATURE));
  EXPECT_EQ(EFI_2_70_SYSTEM_TABLE_REVISION, st->Hdr.Revision);
  EXPECT_EQ(bs, st->BootServices);
  EXPECT_EQ(rt, st->RuntimeServices);
  EXPECT_EQ(std::u16string(u"PCM Simulator"), std::u16string(st->FirmwareVendor));
  EXPECT_EQ(0u, NullMembers(*bs));
  EXPECT_EQ(0u, NullMembers(*rt));
  // Both setters change bytes that the checksum covers. The header is checked again at the end,
  // through the same pointer, to show that the checksum was renewed in place.
  firmware_.SetSystemTableRevision(EFI_2_100_SYSTEM_TABLE_REVISION);
  firmware_.SetFirmwareRevision(0x00020003);
  EXPECT_EQ(EFI_2_100_SYSTEM_TABLE_REVISION, st->Hdr.Revision);
  EXPECT_EQ(0x00020003u, st->FirmwareRevision);
  EXPECT_TRUE(HeaderIsValid(*st, EFI_SYSTEM_TABLE_SIGNATURE));
}

TEST_F(SystemTableTest, TheLatestFirmwareIsCurrentUntilItGoes) {
  EXPECT_EQ(&firmware_, &sim::Firmware::Current());
  auto older = std::make_unique<sim::Firmware>();
  auto newer = std::make_unique<sim::Firmware>();
  EXPECT_EQ(newer.get(), &sim::Firmware::Current());
  // Destroying a firmware that is not the current one must leave the current one alone. Once the
  // newest goes too, the role falls back to the one still alive and skips the one already gone.
  older.reset();
  EXPECT_EQ(newer.get(), &sim::Firmware::Current());
  newer.reset();
  EXPECT_EQ(&firmware_, &sim::Firmware::Current());
}

TEST_F(SystemTableTest, FirmwareImageHandleCarriesItsLoadedImage) {
  EFI_HANDLE image = firmware_.FirmwareImageHandle();
  EXPECT_EQ(std::vector<EFI_HANDLE>{image}, firmware_.Handles());
  auto* loaded = static_cast<EFI_LOADED_IMAGE_PROTOCOL*>(firmware_.InterfaceOn(image, EFI_LOADED_IMAGE_PROTOCOL_GUID));
  ASSERT_NE(nullptr, loaded);
  EXPECT_EQ(firmware_.SystemTable(), loaded->SystemTable);
  EXPECT_EQ(nullptr, loaded->ParentHandle);
  // Building the firmware and its image handle must not show up among the effects a test later
  // looks at.
  EXPECT_TRUE(firmware_.Effects().Entries().empty());
}

TEST_F(SystemTableTest, ServicesWithoutAMeaningHereAreUnsupported) {
  EFI_HANDLE image = nullptr;
  EXPECT_STATUS(EFI_UNSUPPORTED, bs->LoadImage(FALSE, firmware_.FirmwareImageHandle(), nullptr, nullptr, 0, &image));
  EXPECT_STATUS(EFI_UNSUPPORTED, bs->StartImage(image, nullptr, nullptr));
  EXPECT_STATUS(EFI_UNSUPPORTED, bs->Exit(image, EFI_SUCCESS, 0, nullptr));
  UINTN size = 0;
  EXPECT_STATUS(EFI_UNSUPPORTED, bs->GetMemoryMap(&size, nullptr, nullptr, nullptr, nullptr));
  EFI_TIME time{};
  EXPECT_STATUS(EFI_UNSUPPORTED, rt->GetTime(&time, nullptr));
  EXPECT_STATUS(EFI_UNSUPPORTED, rt->SetVirtualAddressMap(0, 0, 0, nullptr));
  // Reserved is declared as a plain data pointer in the table, so it needs a cast before it can be
  // called. It is filled in all the same, as NullMembers expects no null in the table.
  auto reserved = reinterpret_cast<EFI_STATUS(EFIAPI*)()>(bs->Reserved);
  EXPECT_STATUS(EFI_UNSUPPORTED, reserved());
  // Of the seven calls above exactly one counts as a fault; being unsupported is not a fault in
  // itself.
  EXPECT_EQ(1u, firmware_.Faults().size());
  ForgiveFaults();
}

TEST_F(SystemTableTest, MemoryHelpersAndCrc) {
  UINT32 crc = 0;
  ASSERT_STATUS(EFI_SUCCESS, bs->CalculateCrc32("123456789", 9, &crc));
  // This is the well-known check value of CRC-32 for the text "123456789".
  EXPECT_EQ(0xCBF43926u, crc);
  EXPECT_STATUS(EFI_INVALID_PARAMETER, bs->CalculateCrc32("1", 0, &crc));
  EXPECT_STATUS(EFI_INVALID_PARAMETER, bs->CalculateCrc32(nullptr, 1, &crc));
  EXPECT_STATUS(EFI_INVALID_PARAMETER, bs->CalculateCrc32("1", 1, nullptr));
  char text[] = "abcdef";
  // Copies "abcd" one place to the right. A plain forward byte copy would read what it had just
  // written and give "aaaaaf", so the result shows that overlap is handled.
  bs->CopyMem(text + 1, text, 4);  // overlapping
  EXPECT_STREQ("aabcdf", text);
  bs->SetMem(text, 3, 'z');
  EXPECT_STREQ("zzzcdf", text);
}

TEST_F(SystemTableTest, CountersAndClock) {
  UINT64 first = 0, second = 0;
  ASSERT_STATUS(EFI_SUCCESS, bs->GetNextMonotonicCount(&first));
  ASSERT_STATUS(EFI_SUCCESS, bs->GetNextMonotonicCount(&second));
  EXPECT_EQ(first + 1, second);
  UINT32 high = 0;
  ASSERT_STATUS(EFI_SUCCESS, rt->GetNextHighMonotonicCount(&high));
  ASSERT_STATUS(EFI_SUCCESS, bs->GetNextMonotonicCount(&second));
  // The high half was stepped and the low half started again from 0, so the next count is exactly
  // the new high half shifted up by 32 bits.
  EXPECT_EQ(UINT64{high} << 32, second);
  EXPECT_STATUS(EFI_INVALID_PARAMETER, bs->GetNextMonotonicCount(nullptr));

  uint64_t before = firmware_.Hardware().NowNanoseconds();
  // Stall takes microseconds: 1500 of them are 1,500,000 ns. The simulated clock moves by exactly
  // that amount, so equality can be asked for.
  ASSERT_STATUS(EFI_SUCCESS, bs->Stall(1500));
  EXPECT_EQ(1'500'000u, firmware_.Hardware().NowNanoseconds() - before);
}

TEST_F(SystemTableTest, WatchdogCodesBelow0x10000BelongToTheFirmware) {
  // 0xFFFF is the last code kept for the firmware and 0x10000 the first a caller may use. A
  // timeout of 0, which turns the watchdog off, is accepted with code 0 as well.
  EXPECT_STATUS(EFI_INVALID_PARAMETER, bs->SetWatchdogTimer(300, 0xFFFF, 0, nullptr));
  EXPECT_STATUS(EFI_SUCCESS, bs->SetWatchdogTimer(300, 0x10000, 0, nullptr));
  EXPECT_EQ(300u, firmware_.WatchdogTimeoutSeconds());
  EXPECT_STATUS(EFI_SUCCESS, bs->SetWatchdogTimer(0, 0, 0, nullptr));
  EXPECT_EQ(0u, firmware_.WatchdogTimeoutSeconds());
}

TEST_F(SystemTableTest, ExitBootServicesEndsBootServices) {
  EXPECT_STATUS(EFI_INVALID_PARAMETER, bs->ExitBootServices(nullptr, 0));
  ASSERT_STATUS(EFI_SUCCESS, bs->ExitBootServices(firmware_.FirmwareImageHandle(), 0));
  EFI_SYSTEM_TABLE* st = firmware_.SystemTable();
  EXPECT_EQ(nullptr, st->BootServices);
  EXPECT_EQ(nullptr, st->ConOut);
  EXPECT_EQ(rt, st->RuntimeServices);
  // Clearing the boot-time pointers changes the table, so its checksum must have been computed
  // anew.
  EXPECT_TRUE(HeaderIsValid(*st, EFI_SYSTEM_TABLE_SIGNATURE));
  EXPECT_STATUS(EFI_INVALID_PARAMETER, firmware_.ExitBootServices());
  UINT32 high = 0;
  EXPECT_STATUS(EFI_SUCCESS, rt->GetNextHighMonotonicCount(&high));
  EXPECT_TRUE(firmware_.Faults().empty());
  // The fixture's bs still points to the old table although the system table no longer does. The
  // call is carried out and answers success, but it leaves a fault, unlike the runtime service
  // called before it.
  EXPECT_STATUS(EFI_SUCCESS, bs->Stall(1));
  EXPECT_EQ((std::vector<std::string>{"Stall called after ExitBootServices"}), firmware_.Faults());
  ForgiveFaults();
}

TEST_F(SystemTableTest, ResetIsRecorded) {
  rt->ResetSystem(EfiResetWarm, EFI_DEVICE_ERROR, 0, nullptr);
  ASSERT_TRUE(firmware_.LastReset().has_value());
  EXPECT_EQ(EfiResetWarm, firmware_.LastReset()->type);
  EXPECT_STATUS(EFI_DEVICE_ERROR, firmware_.LastReset()->status);
  // EFI_DEVICE_ERROR is 7 with the top bit set as the error mark, which gives this 64-bit number.
  EXPECT_EQ(std::vector<std::string>{"warm status 0x8000000000000007 data 0 bytes"},
            EffectTexts(sim::EffectKind::SystemReset));
}

}  // namespace
}  // namespace sim_test
