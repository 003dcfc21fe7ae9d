// The shared boot script records: who creates and publishes them, the close and the saves at
// ready-to-lock, the SMM side's copy and what it saves when the runtime phase begins, and what
// shutdown gives back.
#include <gtest/gtest.h>

#include "boot/boot_script_table.h"
#include "shared_values.h"
#include "tests/support/boot_ends.h"
#include "tests/support/boot_script_fixture.h"
#include "tests/support/service_override.h"

namespace boot_test {
namespace {

using sim::EffectKind;
using sim::SmmPresence;

// Its three bytes are why a script of 0x40 bytes has a total length of 0x43 once closed.
constexpr uint8_t kTerminateEntry[] = {0xFF, 0x00, 0x03};

// The total is a 32-bit value at byte 5 of the table. That offset is not aligned for a UINT32,
// hence the memcpy.
UINT32 TotalLength(const std::vector<uint8_t>& table) {
  UINT32 total = 0;
  std::memcpy(&total, &table[5], sizeof total);
  return total;
}

// Kept at namespace scope because the PCD callback is a plain function with no context argument. A
// test must clear it before starting the driver, or it could read an earlier run's bytes.
std::vector<uint8_t> record_at_publication;
// Copies the record's contents while the token is being set. Looking after the load could not tell
// a record zeroed in time from one zeroed just after it was published.
void EFIAPI OnRecordPublished(const EFI_GUID*, UINTN, VOID* value, UINTN) {
  UINT64 address = 0;
  std::memcpy(&address, value, sizeof address);
  record_at_publication = BytesOf(reinterpret_cast<const void*>(address), sizeof(BOOT_SCRIPT_RECORD));
}

// Build and Start are called apart so that the callback is in place before the driver writes the
// token. Load would leave no gap for it.
TEST_F(BootScriptTest, TheFirstModuleCreatesTheRecordBelow4GiBAndPublishesItZeroed) {
  Build(ScriptBoard(SmmPresence::DriverOutsideSmm));
  EFI_PCD_PROTOCOL* pcd = platform_->Pcd()->Protocol();
  ASSERT_STATUS(EFI_SUCCESS, pcd->CallbackOnSet(&kRecordTokenSpace, kDxeRecordToken, OnRecordPublished));
  record_at_publication.clear();
  ASSERT_STATUS(EFI_SUCCESS, Start());

  // Start clears the effect log before loading, so the one entry is the driver's own allocation.
  const std::vector<std::string> pages = Texts(EffectKind::PagesAllocated);
  ASSERT_EQ(pages.size(), 1u);
  // Memory of this type is not given to the operating system for its own use.
  EXPECT_TRUE(pages[0].ends_with("(1 ReservedMemoryType)")) << pages[0];
  const UINT64 record = Token(kDxeRecordToken);
  ASSERT_NE(record, 0u);
  EXPECT_EQ(record % 4096, 0u);
  // The page's last byte is checked, not only its first, so the whole record is reachable with a
  // 32-bit address.
  EXPECT_LE(record + 4095, 0xFFFFFFFFu);
  EXPECT_EQ(record_at_publication, std::vector<uint8_t>(24, 0));  // zeroed before anyone is told
  EXPECT_EQ(Address(pcm::ActiveRecord), record);
  EXPECT_TRUE(pcm::DxeRecordOwned);
  EXPECT_NE(pcm::ReadyToLockEvent, nullptr);
  // The wait ran once as it was registered, found no signal and saved nothing.
  EXPECT_TRUE(platform_->LockBoxes()->LockBoxes().empty());
}

// The board's token already holds a record, so the driver must use that one and take on none of
// the owner's duties: no pages, no wait, no close, no save.
TEST_F(BootScriptTest, ALaterModuleOnlyPointsAtThePublishedRecord) {
  BOOT_SCRIPT_RECORD other{};
  RecordScript(other, 0x40, 1);
  ASSERT_STATUS(EFI_SUCCESS, Load(ScriptBoard(SmmPresence::DriverOutsideSmm, &other)));
  EXPECT_EQ(pcm::ActiveRecord, &other);
  EXPECT_FALSE(pcm::DxeRecordOwned);
  EXPECT_EQ(pcm::ReadyToLockEvent, nullptr);
  EXPECT_TRUE(Texts(EffectKind::PagesAllocated).empty());

  // Closing the table is its owner's business.
  ASSERT_STATUS(EFI_SUCCESS, platform_->Signals().ReadyToLock());
  EXPECT_EQ(other.Locked, 0);
  EXPECT_TRUE(platform_->LockBoxes()->LockBoxes().empty());

  // Shutdown acts on ownership, not on having a record in use: the pages are not freed and the
  // token still leads to the other module's record.
  EXPECT_STATUS(EFI_SUCCESS, Shutdown());
  EXPECT_TRUE(Texts(EffectKind::PagesFreed).empty());
  EXPECT_TRUE(RecordTokensWritten().empty());
  EXPECT_EQ(Token(kDxeRecordToken), Address(&other));
}

TEST_F(BootScriptTest, ReadyToLockClosesTheTableAndSavesItWithItsAddressOnce) {
  ASSERT_STATUS(EFI_SUCCESS, Load(ScriptBoard(SmmPresence::DriverOutsideSmm)));
  BOOT_SCRIPT_RECORD* published = Published(kDxeRecordToken);
  ASSERT_NE(published, nullptr);
  BOOT_SCRIPT_RECORD& record = *published;
  RecordScript(record, 0x40, 2);
  ASSERT_STATUS(EFI_SUCCESS, platform_->Signals().ReadyToLock());

  EXPECT_EQ(BytesOf(&table_[0x40], 3), BytesOf(kTerminateEntry, 3));
  EXPECT_EQ(TotalLength(table_), 0x43u);
  EXPECT_EQ(record.ScriptLength, 0x40u);
  EXPECT_EQ(record.Locked, 1);
  EXPECT_EQ(Texts(EffectKind::LockBox), (std::vector<std::string>{
                                            "save BootScriptTableLockBox 8192 bytes: EFI_SUCCESS",
                                            "attributes BootScriptTableLockBox 0x1: EFI_SUCCESS",
                                            "save BootScriptTableAddressLockBox 8 bytes: EFI_SUCCESS",
                                            "attributes BootScriptTableAddressLockBox 0x1: EFI_SUCCESS",
                                        }));
  const std::vector<sim::LockBoxService::LockBox>& boxes = platform_->LockBoxes()->LockBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].guid, kTableLockBox);
  EXPECT_EQ(boxes[0].contents, table_);
  EXPECT_EQ(boxes[0].saved_from, Address(table_.data()));
  EXPECT_EQ(boxes[0].attributes, kRestoreInPlace);
  const UINT64 table_address = Address(table_.data());
  EXPECT_EQ(boxes[1].guid, kTableAddressLockBox);
  EXPECT_EQ(boxes[1].contents, BytesOf(&table_address, sizeof table_address));
  EXPECT_EQ(boxes[1].saved_from, Address(&record));
  EXPECT_EQ(boxes[1].attributes, kRestoreInPlace);

  // An entry appended since stays where the terminate entry was: a second signal does nothing.
  const size_t requests = LockBoxRequests();
  table_[0x40] = 0x01;
  ASSERT_STATUS(EFI_SUCCESS, platform_->Signals().ReadyToLock());
  EXPECT_EQ(LockBoxRequests(), requests);
  EXPECT_EQ(table_[0x40], 0x01);
}

// One table shape and whether it may be closed. With table false the record's address is 0,
// whatever its length and page count say.
struct CloseCase {
  const char* name;
  bool table;
  UINT32 script_length;
  UINT16 pages;
  bool closes;
};

// Needs no firmware: BootScriptClose works on the record it is given, so a local record and buffer
// are enough.
class BootScriptCloseTest : public ::testing::TestWithParam<CloseCase> {};

TEST_P(BootScriptCloseTest, TheTerminateEntryIsWrittenOnlyInsideTheTable) {
  const CloseCase& c = GetParam();
  // More memory than any table here claims: a write past its pages shows in the bytes after.
  std::vector<uint8_t> memory(3 * 4096, 0xEE);
  BOOT_SCRIPT_RECORD record{};
  record.TableAddress = c.table ? Address(memory.data()) : 0;
  record.ScriptLength = c.script_length;
  record.TablePages = c.pages;

  // The expected memory differs from the original only where a close may write: three bytes at the
  // script's end and four at offset 5. Comparing the full buffer also catches a stray write
  // elsewhere.
  std::vector<uint8_t> expected = memory;
  if (c.closes) {
    std::memcpy(&expected[c.script_length], kTerminateEntry, sizeof kTerminateEntry);
    const UINT32 total = c.script_length + 3;
    std::memcpy(&expected[5], &total, sizeof total);
  }
  // The return value is the table's address on a close and 0 on a refusal, so a caller can tell
  // the two apart.
  EXPECT_EQ(pcm::BootScriptClose(record), c.closes ? record.TableAddress : 0);
  EXPECT_EQ(memory, expected);
  EXPECT_EQ(record.ScriptLength, c.script_length);
}

// The entry fits when length + 3 is at most pages * 4096: 4093 + 3 = 4096 just fits one page, and
// 4094 + 3 = 4097 does not. 0xFFFFFFFE + 3 wraps to 1 in 32 bits and would seem to fit, so the sum
// must not be trusted at that width.
INSTANTIATE_TEST_SUITE_P(Tables, BootScriptCloseTest,
                         ::testing::Values(CloseCase{"RoomLeft", true, 0x40, 1, true},
                                           CloseCase{"EntryEndsWithThePage", true, 4093, 1, true},
                                           CloseCase{"EntryEndsWithTheSecondPage", true, 8189, 2, true},
                                           CloseCase{"EntryWouldCrossTheEnd", true, 4094, 1, false},
                                           CloseCase{"ScriptPastTheEnd", true, 8192, 1, false},
                                           CloseCase{"NoPages", true, 0, 0, false},
                                           CloseCase{"LengthThatWouldWrap", true, 0xFFFFFFFE, 0xFFFF, false},
                                           CloseCase{"NoTable", false, 0x40, 1, false}),
                         [](const ::testing::TestParamInfo<CloseCase>& info) { return info.param.name; });

// Either way the boot ends begins the runtime phase inside SMM, with its own signal there; the
// other signal, coming after it, finds it begun.
class RuntimePhaseTest : public BootScriptTest, public ::testing::WithParamInterface<test_support::BootEnd> {};

TEST_P(RuntimePhaseTest, InsideSmmTheSmramRecordTakesOverAndTheRuntimePhaseSavesTheBootTimeScript) {
  BOOT_SCRIPT_RECORD dxe{};
  RecordScript(dxe, 0x40, 2);
  ASSERT_STATUS(EFI_SUCCESS, Load(ScriptBoard(SmmPresence::DriverInsideSmm, &dxe)));
  BOOT_SCRIPT_RECORD* smm_record = Published(kSmmRecordToken);
  ASSERT_NE(smm_record, nullptr);
  EXPECT_EQ(pcm::SmmRecord, smm_record);
  EXPECT_TRUE(pcm::SmmRecordOwned);
  EXPECT_EQ(pcm::SmmSystemTable, platform_->SmmModel()->Table());
  EXPECT_EQ(BytesOf(smm_record, 24), std::vector<uint8_t>(24, 0));
  EXPECT_EQ(pcm::ActiveRecord, &dxe);

  // No DXE-side owner closed the table: the SMM side does, then moves to its own copy.
  ASSERT_STATUS(EFI_SUCCESS, platform_->Signals().ReadyToLock());
  EXPECT_EQ(dxe.Locked, 1);
  EXPECT_EQ(TotalLength(table_), 0x43u);
  EXPECT_EQ(pcm::ActiveRecord, smm_record);
  BOOT_SCRIPT_RECORD copy = dxe;
  copy.SmmCopy = 1;
  EXPECT_EQ(BytesOf(smm_record, 24), BytesOf(&copy, 24));
  const std::vector<uint8_t> locked_table = table_;

  table_[0x10] ^= 0xFF;  // written after the lock: undone before the script is kept
  ASSERT_STATUS(EFI_SUCCESS, (firmware_.*GetParam().end)());
  EXPECT_EQ(table_, locked_table);

  const std::vector<sim::LockBoxService::LockBox>& boxes = platform_->LockBoxes()->LockBoxes();
  ASSERT_EQ(boxes.size(), 4u);
  EXPECT_EQ(boxes[0].guid, kTableLockBox);
  EXPECT_EQ(boxes[0].contents, locked_table);
  EXPECT_EQ(boxes[0].attributes, kRestoreInPlace);
  EXPECT_EQ(boxes[1].guid, kTableAddressLockBox);
  EXPECT_EQ(boxes[1].saved_from, Address(&dxe));  // the record in use at the time
  EXPECT_EQ(boxes[1].attributes, kRestoreInPlace);
  EXPECT_EQ(boxes[2].guid, kBootTimeScriptLockBox);
  EXPECT_EQ(boxes[2].contents, BytesOf(locked_table.data(), 0x43));
  EXPECT_EQ(boxes[2].saved_from, Address(table_.data()));
  EXPECT_EQ(boxes[2].attributes, 0u);
  EXPECT_EQ(boxes[3].guid, kRecordLockBox);
  EXPECT_EQ(boxes[3].saved_from, Address(smm_record));
  EXPECT_EQ(boxes[3].attributes, kRestoreInPlace);

  BOOT_SCRIPT_RECORD saved = copy;
  saved.RuntimePhase = 1;
  saved.BootTimeLength = 0x43;
  saved.ResumeCopy = 1;
  EXPECT_EQ(boxes[3].contents, BytesOf(&saved, 24));
  BOOT_SCRIPT_RECORD live = saved;
  live.ResumeCopy = 0;
  EXPECT_EQ(BytesOf(smm_record, 24), BytesOf(&live, 24));

  // Inside SMM the service is reached without leaving SMM: no request went through the
  // communication protocol, and no handler called a boot service (the fixture fails on a fault).
  EXPECT_EQ(firmware_.Effects().Count(EffectKind::SmmCommunication), 0u);

  // Either runtime-phase signal (the other one, or the same again) and SMM's ready-to-lock, given
  // again by an SMM module, save nothing more.
  const size_t requests = LockBoxRequests();
  for (const EFI_GUID* signal :
       {&SMM_EXIT_BOOT_SERVICES_PROTOCOL_GUID, &SMM_LEGACY_BOOT_PROTOCOL_GUID, &EFI_SMM_READY_TO_LOCK_PROTOCOL_GUID})
    SignalInSmm(*signal);
  EXPECT_EQ(LockBoxRequests(), requests);
}

INSTANTIATE_TEST_SUITE_P(Ends, RuntimePhaseTest, ::testing::ValuesIn(test_support::kBootEnds),
                         test_support::BootEndName);

TEST_F(BootScriptTest, AScriptLongerThanItsTableIsNeitherClosedNorSavedAsTheBootTimeScript) {
  BOOT_SCRIPT_RECORD dxe{};
  RecordScript(dxe, 0x40, 1);
  dxe.ScriptLength = 4094;  // its terminate entry would end past the page
  ASSERT_STATUS(EFI_SUCCESS, Load(ScriptBoard(SmmPresence::DriverInsideSmm, &dxe)));
  ASSERT_STATUS(EFI_SUCCESS, platform_->Signals().ReadyToLock());
  ASSERT_STATUS(EFI_SUCCESS, firmware_.ExitBootServices());

  const sim::LockBoxService::LockBox* table_box = platform_->LockBoxes()->Find(kTableLockBox);
  ASSERT_NE(table_box, nullptr);
  EXPECT_EQ(table_, table_box->contents);
  ASSERT_GT(table_.size(), 4094u);
  EXPECT_EQ(table_[4094], 0xEE);
  EXPECT_EQ(Box(kBootTimeScriptLockBox), nullptr);
  ASSERT_NE(Box(kRecordLockBox), nullptr);
  EXPECT_EQ(pcm::SmmRecord->RuntimePhase, 1);
  EXPECT_EQ(pcm::SmmRecord->Locked, 1);
}

TEST_F(BootScriptTest, InsideSmmARecordPublishedBeforeIsKeptAndOnlyItsOwnerAwaitsTheRuntimePhase) {
  BOOT_SCRIPT_RECORD dxe{};
  RecordScript(dxe, 0x40, 1);
  BOOT_SCRIPT_RECORD smm_side = dxe;  // filled by the module that owns it
  smm_side.ScriptLength = 0x20;
  smm_side.SmmCopy = 1;
  ASSERT_STATUS(EFI_SUCCESS, Load(ScriptBoard(SmmPresence::DriverInsideSmm, &dxe, &smm_side)));
  EXPECT_EQ(pcm::SmmRecord, &smm_side);
  EXPECT_FALSE(pcm::SmmRecordOwned);
  const BOOT_SCRIPT_RECORD before = smm_side;

  ASSERT_STATUS(EFI_SUCCESS, platform_->Signals().ReadyToLock());
  EXPECT_EQ(pcm::ActiveRecord, &smm_side);
  EXPECT_EQ(BytesOf(&smm_side, 24), BytesOf(&before, 24));  // a record with a table is not refilled
  ASSERT_STATUS(EFI_SUCCESS, firmware_.ExitBootServices());
  EXPECT_EQ(smm_side.RuntimePhase, 0);
  EXPECT_EQ(platform_->LockBoxes()->Find(kRecordLockBox), nullptr);

  const size_t smram = platform_->SmmModel()->LivePoolAllocations();
  EXPECT_STATUS(EFI_SUCCESS, Shutdown());
  EXPECT_EQ(platform_->SmmModel()->LivePoolAllocations(), smram);
  EXPECT_TRUE(RecordTokensWritten().empty());
}

TEST_F(BootScriptTest, ShutdownClosesTheWaitAndGivesBackTheRecordItOwns) {
  ASSERT_STATUS(EFI_SUCCESS, Load(ScriptBoard(SmmPresence::DriverOutsideSmm)));
  ASSERT_TRUE(pcm::DxeRecordOwned);
  const size_t pages = firmware_.LivePages();
  firmware_.Effects().Clear();

  EXPECT_STATUS(EFI_SUCCESS, Shutdown());
  EXPECT_EQ(Texts(EffectKind::EventClosed).size(), 1u);
  EXPECT_EQ(Texts(EffectKind::PagesFreed).size(), 1u);
  EXPECT_EQ(firmware_.LivePages(), pages - 1);
  EXPECT_EQ(Token(kDxeRecordToken), 0u);

  ASSERT_STATUS(EFI_SUCCESS, platform_->Signals().ReadyToLock());
  EXPECT_EQ(LockBoxRequests(), 0u);
  // A second shutdown finds nothing left to release (a double close or free would be a fault).
  EXPECT_STATUS(EFI_SUCCESS, Shutdown());
  EXPECT_EQ(Texts(EffectKind::PagesFreed).size(), 1u);
}

// SMM's own SmmRegisterProtocolNotify, and the protocols whose registrations were withdrawn
// (a call without a function), in order.
EFI_SMM_REGISTER_PROTOCOL_NOTIFY smm_register_notify = nullptr;
std::vector<EFI_GUID> withdrawn;
EFI_STATUS EFIAPI WatchedRegisterNotify(const EFI_GUID* protocol, EFI_SMM_NOTIFY_FN function, VOID** registration) {
  if (function == nullptr) withdrawn.push_back(*protocol);
  return smm_register_notify(protocol, function, registration);
}

TEST_F(BootScriptTest, InsideSmmShutdownWithdrawsTheNotificationsAndFreesTheSmramRecord) {
  BOOT_SCRIPT_RECORD dxe{};
  RecordScript(dxe, 0x40, 1);
  ASSERT_STATUS(EFI_SUCCESS, Load(ScriptBoard(SmmPresence::DriverInsideSmm, &dxe)));
  const size_t smram = platform_->SmmModel()->LivePoolAllocations();

  EFI_SMM_SYSTEM_TABLE2* smst = platform_->SmmModel()->Table();
  smm_register_notify = smst->SmmRegisterProtocolNotify;
  withdrawn.clear();
  {
    ServiceOverride watched(smst->SmmRegisterProtocolNotify, WatchedRegisterNotify);
    EXPECT_STATUS(EFI_SUCCESS, Shutdown());
  }
  // The runtime phase's two, then SMM ready-to-lock, as they were registered.
  EXPECT_EQ(withdrawn,
            (std::vector<EFI_GUID>{shared_values::SmmRuntimePhaseNotifyGuid, shared_values::SmmRuntimePhaseNotifyGuid2,
                                   shared_values::EFI_SMM_READY_TO_LOCK_PROTOCOL_GUID}));
  EXPECT_EQ(platform_->SmmModel()->LivePoolAllocations(), smram - 1);
  EXPECT_EQ(Token(kSmmRecordToken), 0u);
  EXPECT_EQ(Token(kDxeRecordToken), Address(&dxe));  // another module's

  ASSERT_STATUS(EFI_SUCCESS, platform_->Signals().ReadyToLock());
  ASSERT_STATUS(EFI_SUCCESS, firmware_.ExitBootServices());
  EXPECT_EQ(LockBoxRequests(), 0u);
  EXPECT_EQ(dxe.Locked, 0);
  EXPECT_STATUS(EFI_SUCCESS, Shutdown());  // the record is not freed twice
  EXPECT_EQ(platform_->SmmModel()->LivePoolAllocations(), smram - 1);
}

TEST_F(BootScriptTest, WithoutPagesForTheRecordNothingIsPublishedOrAwaited) {
  Build(ScriptBoard(SmmPresence::DriverOutsideSmm));
  firmware_.FailAllocationsAfter(0);
  ASSERT_STATUS(EFI_SUCCESS, Start());
  firmware_.StopFailingAllocations();

  EXPECT_EQ(Token(kDxeRecordToken), 0u);
  EXPECT_TRUE(RecordTokensWritten().empty());
  EXPECT_EQ(pcm::ActiveRecord, nullptr);
  EXPECT_EQ(pcm::ReadyToLockEvent, nullptr);
  EXPECT_FALSE(pcm::DxeRecordOwned);
  ASSERT_STATUS(EFI_SUCCESS, platform_->Signals().ReadyToLock());
  EXPECT_EQ(LockBoxRequests(), 0u);
}

TEST_F(BootScriptTest, InsideSmmWithoutSmramForTheRecordNothingIsPublishedOrRegistered) {
  BOOT_SCRIPT_RECORD dxe{};
  RecordScript(dxe, 0x40, 1);
  Build(ScriptBoard(SmmPresence::DriverInsideSmm, &dxe));
  platform_->SmmModel()->FailAllocationsAfter(0);
  ASSERT_STATUS(EFI_SUCCESS, Start());
  platform_->SmmModel()->StopFailingAllocations();

  EXPECT_EQ(pcm::SmmRecord, nullptr);
  EXPECT_FALSE(pcm::SmmRecordOwned);
  EXPECT_EQ(Token(kSmmRecordToken), 0u);
  EXPECT_TRUE(RecordTokensWritten().empty());
  ASSERT_STATUS(EFI_SUCCESS, platform_->Signals().ReadyToLock());
  ASSERT_STATUS(EFI_SUCCESS, firmware_.ExitBootServices());
  EXPECT_EQ(LockBoxRequests(), 0u);
  EXPECT_EQ(pcm::ActiveRecord, &dxe);
}

// As on a firmware with no platform configuration database: nobody could find the record.
TEST_F(BootScriptTest, ARecordThatCannotBePublishedIsGivenBack) {
  sim::PlatformServicesConfig config;
  config.smm = SmmPresence::DriverOutsideSmm;
  ASSERT_STATUS(EFI_SUCCESS, Load(config));
  EXPECT_EQ(Texts(EffectKind::PagesAllocated).size(), 1u);
  EXPECT_EQ(Texts(EffectKind::PagesFreed).size(), 1u);
  EXPECT_EQ(pcm::ActiveRecord, nullptr);
  EXPECT_FALSE(pcm::DxeRecordOwned);
  EXPECT_EQ(pcm::ReadyToLockEvent, nullptr);
  ASSERT_STATUS(EFI_SUCCESS, platform_->Signals().ReadyToLock());
  EXPECT_EQ(LockBoxRequests(), 0u);
}

TEST_F(BootScriptTest, InsideSmmARecordThatCannotBePublishedIsGivenBack) {
  sim::PlatformServicesConfig config;
  config.smm = SmmPresence::DriverInsideSmm;
  Build(config);
  const size_t smram = platform_->SmmModel()->LivePoolAllocations();
  ASSERT_STATUS(EFI_SUCCESS, Start());
  EXPECT_EQ(pcm::SmmRecord, nullptr);
  EXPECT_FALSE(pcm::SmmRecordOwned);
  // Only the shared list stays in SMRAM.
  EXPECT_EQ(platform_->SmmModel()->LivePoolAllocations(), smram + 1);
  ASSERT_STATUS(EFI_SUCCESS, platform_->Signals().ReadyToLock());
  ASSERT_STATUS(EFI_SUCCESS, firmware_.ExitBootServices());
  EXPECT_EQ(LockBoxRequests(), 0u);
}

}  // namespace
}  // namespace boot_test
