// The PCD protocol model: every member in its place and as PI describes it.
#include "sim/pi/pcd_database.h"

#include <gmock/gmock.h>

#include <cstring>

#include "sim/core/set_up_error.h"
#include "tests/sim/firmware_fixture.h"

namespace sim_test {
namespace {

constexpr EFI_GUID kSpaceA = {0x5ACEA000, 0x0001, 0x0001, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr EFI_GUID kSpaceB = {0x5ACEB000, 0x0001, 0x0001, {1, 2, 3, 4, 5, 6, 7, 8}};

std::vector<UINTN> seen_tokens;
VOID EFIAPI RecordSet(const EFI_GUID*, UINTN token, VOID*, UINTN) { seen_tokens.push_back(token); }

class PcdDatabaseTest : public FirmwareTest {
 protected:
  PcdDatabaseTest() {
    db_.Define(kSpaceA, 1, sim::PcdDatabase::Type::U8, {0x11});
    db_.Define(kSpaceA, 2, sim::PcdDatabase::Type::U16, {0x22, 0x22});
    db_.Define32(kSpaceA, 3, 0x33333333);
    db_.Define64(kSpaceA, 4, 0x4444444444444444);
    db_.Define(kSpaceA, 6, sim::PcdDatabase::Type::Bool, {1});
    db_.DefinePointer(kSpaceA, 5, {'a', 'b'}, 4);
    db_.Define32(kSpaceB, 7, 7);
    db_.Define(kSpaceB, 7, sim::PcdDatabase::Type::U32, {70, 0, 0, 0}, /*sku=*/2);
    db_.Define32(sim::PcdDatabase::kDefaultTokenSpace, 8, 8);
  }
  sim::PcdDatabase db_;
  EFI_PCD_PROTOCOL* pcd_ = db_.Protocol();
};

TEST_F(PcdDatabaseTest, IsInstalledAndLocatable) {
  ASSERT_STATUS(EFI_SUCCESS, db_.Install(firmware_));
  void* found = nullptr;
  ASSERT_STATUS(EFI_SUCCESS, bs->LocateProtocol(&EFI_PCD_PROTOCOL_GUID, nullptr, &found));
  EXPECT_EQ(found, pcd_);
}

TEST_F(PcdDatabaseTest, GetsReadEachWidthAndUnknownOrMismatchedTokensAreFaults) {
  EXPECT_EQ(pcd_->Get8(&kSpaceA, 1), 0x11);
  EXPECT_EQ(pcd_->Get16(&kSpaceA, 2), 0x2222);
  EXPECT_EQ(pcd_->Get32(&kSpaceA, 3), 0x33333333u);
  EXPECT_EQ(pcd_->Get64(&kSpaceA, 4), 0x4444444444444444u);
  EXPECT_EQ(pcd_->GetBool(&kSpaceA, 6), TRUE);
  EXPECT_EQ(std::memcmp(pcd_->GetPtr(&kSpaceA, 5), "ab", 2), 0);
  EXPECT_EQ(pcd_->GetSize(&kSpaceA, 5), 2u);
  EXPECT_EQ(pcd_->GetSize(&kSpaceA, 4), 8u);
  EXPECT_EQ(pcd_->Get32(nullptr, 8), 8u);  // the default token space
  EXPECT_TRUE(firmware_.Faults().empty());
  EXPECT_EQ(pcd_->Get32(&kSpaceA, 4), 0u);
  EXPECT_EQ(pcd_->Get32(&kSpaceA, 99), 0u);
  EXPECT_EQ(firmware_.Faults().size(), 2u);
  ForgiveFaults();
}

TEST_F(PcdDatabaseTest, SetsCheckTheTokenAndCallTheCallbacks) {
  seen_tokens.clear();
  ASSERT_STATUS(EFI_SUCCESS, pcd_->CallbackOnSet(&kSpaceA, 3, RecordSet));
  EXPECT_STATUS(EFI_SUCCESS, pcd_->Set32(&kSpaceA, 3, 0x10));
  EXPECT_STATUS(EFI_SUCCESS, pcd_->Set8(&kSpaceA, 1, 0x12));
  EXPECT_STATUS(EFI_SUCCESS, pcd_->Set16(&kSpaceA, 2, 0x1234));
  EXPECT_STATUS(EFI_SUCCESS, pcd_->Set64(&kSpaceA, 4, 5));
  EXPECT_STATUS(EFI_SUCCESS, pcd_->SetBool(&kSpaceA, 6, FALSE));
  EXPECT_STATUS(EFI_INVALID_PARAMETER, pcd_->Set32(&kSpaceA, 4, 1));
  EXPECT_STATUS(EFI_NOT_FOUND, pcd_->Set32(&kSpaceA, 99, 1));
  EXPECT_EQ(pcd_->Get32(&kSpaceA, 3), 0x10u);
  EXPECT_EQ(seen_tokens, std::vector<UINTN>{3});
  EXPECT_STATUS(EFI_SUCCESS, pcd_->CancelCallback(&kSpaceA, 3, RecordSet));
  EXPECT_STATUS(EFI_INVALID_PARAMETER, pcd_->CancelCallback(&kSpaceA, 3, RecordSet));
  EXPECT_STATUS(EFI_SUCCESS, pcd_->Set32(&kSpaceA, 3, 0x11));
  EXPECT_EQ(seen_tokens.size(), 1u);
  EXPECT_EQ(EffectTexts(sim::EffectKind::PcdValueSet).front(), sim::GuidText(kSpaceA) + " 0x3 32-bit 0x00000010");

  UINTN size = 5;
  EXPECT_STATUS(EFI_INVALID_PARAMETER, pcd_->SetPtr(&kSpaceA, 5, &size, const_cast<char*>("abcde")));
  EXPECT_EQ(size, 4u);
  EXPECT_STATUS(EFI_SUCCESS, pcd_->SetPtr(&kSpaceA, 5, &size, const_cast<char*>("wxyz")));
  EXPECT_EQ(pcd_->GetSize(&kSpaceA, 5), 4u);
}

TEST_F(PcdDatabaseTest, SkusFallBackToTheDefault) {
  EXPECT_EQ(pcd_->Get32(&kSpaceB, 7), 7u);
  pcd_->SetSku(2);
  EXPECT_EQ(pcd_->Get32(&kSpaceB, 7), 70u);
  EXPECT_EQ(pcd_->Get32(&kSpaceA, 3), 0x33333333u);
  pcd_->SetSku(0);
  EXPECT_EQ(pcd_->Get32(&kSpaceB, 7), 7u);
}

// A pointer token's value lives in one buffer of its maximum size for the token's lifetime: a
// pointer kept from GetPtr shows every later SetPtr, whatever its size.
TEST_F(PcdDatabaseTest, APointerKeptFromGetPtrShowsEveryLaterSetPtr) {
  const auto* kept = static_cast<const char*>(pcd_->GetPtr(&kSpaceA, 5));
  ASSERT_NE(kept, nullptr);
  char four[] = "wxyz";
  char one[] = "q";
  UINTN size = 4;
  ASSERT_STATUS(EFI_SUCCESS, pcd_->SetPtr(&kSpaceA, 5, &size, four));
  EXPECT_EQ(pcd_->GetPtr(&kSpaceA, 5), kept);
  EXPECT_EQ(std::string(kept, 4), "wxyz");
  size = 1;
  ASSERT_STATUS(EFI_SUCCESS, pcd_->SetPtr(&kSpaceA, 5, &size, one));
  EXPECT_EQ(pcd_->GetPtr(&kSpaceA, 5), kept);
  EXPECT_EQ(kept[0], 'q');
  EXPECT_EQ(pcd_->GetSize(&kSpaceA, 5), 1u);
}

// A token without a value for the SKU set is used through its default SKU's value, for writes
// as for reads: a write under that SKU changes the one value every SKU reads, in place.
TEST_F(PcdDatabaseTest, ATokenWithoutAValueForTheSkuIsWrittenThroughItsDefault) {
  db_.Define(kSpaceB, 9, sim::PcdDatabase::Type::Pointer, {'d', 'e', 'f'});
  db_.Define(kSpaceB, 9, sim::PcdDatabase::Type::Pointer, {'t', 'w', 'o'}, /*sku=*/2);
  pcd_->SetSku(2);
  const void* kept = pcd_->GetPtr(&kSpaceA, 5);
  char value[] = "xy";
  UINTN size = 2;
  ASSERT_STATUS(EFI_SUCCESS, pcd_->SetPtr(&kSpaceA, 5, &size, value));
  EXPECT_EQ(pcd_->GetPtr(&kSpaceA, 5), kept);
  EXPECT_STATUS(EFI_SUCCESS, pcd_->Set32(&kSpaceA, 3, 0x30));
  ASSERT_STATUS(EFI_SUCCESS, pcd_->SetPtr(&kSpaceB, 9, &size, value));  // SKU 2's own value
  pcd_->SetSku(0);
  EXPECT_EQ(pcd_->GetPtr(&kSpaceA, 5), kept);
  EXPECT_EQ(std::memcmp(kept, "xy", 2), 0);
  EXPECT_EQ(pcd_->Get32(&kSpaceA, 3), 0x30u);
  EXPECT_EQ(std::memcmp(pcd_->GetPtr(&kSpaceB, 9), "def", 3), 0);
  pcd_->SetSku(2);
  EXPECT_EQ(std::memcmp(pcd_->GetPtr(&kSpaceB, 9), "xy", 2), 0);
}

// SKU ids run from 1 to 255 beside the default 0; setting another is refused as a fault.
TEST_F(PcdDatabaseTest, ASkuIdBeyond255IsAFaultAndChangesNothing) {
  pcd_->SetSku(2);
  EXPECT_TRUE(firmware_.Faults().empty());
  pcd_->SetSku(256);
  EXPECT_EQ(db_.Sku(), 2u);
  EXPECT_EQ(pcd_->Get32(&kSpaceB, 7), 70u);
  EXPECT_EQ(firmware_.Faults().size(), 1u);
  ForgiveFaults();
}

// SKU 0 is every token's default, which a SKU without a value of its own reads: a token given
// a SKU's value before its default has none to fall back on.
TEST_F(PcdDatabaseTest, ASkusValueNeedsTheTokensDefaultFirst) {
  EXPECT_THAT([&] { db_.Define(kSpaceB, 10, sim::PcdDatabase::Type::U8, {1}, /*sku=*/3); },
              testing::ThrowsMessage<sim::SetUpError>(testing::HasSubstr("default")));
}

TEST_F(PcdDatabaseTest, TokensAndSpacesAreWalkedInOrder) {
  std::vector<UINTN> tokens;
  UINTN token = 0;
  do {
    ASSERT_STATUS(EFI_SUCCESS, pcd_->GetNextToken(&kSpaceA, &token));
    tokens.push_back(token);
  } while (token != 0);
  EXPECT_EQ(tokens, (std::vector<UINTN>{1, 2, 3, 4, 5, 6, 0}));
  token = 0;
  EXPECT_STATUS(EFI_SUCCESS, pcd_->GetNextToken(nullptr, &token));
  EXPECT_EQ(token, 8u);
  token = 42;
  EXPECT_STATUS(EFI_NOT_FOUND, pcd_->GetNextToken(&kSpaceA, &token));
  EXPECT_EQ(token, 42u);

  const EFI_GUID* space = nullptr;
  ASSERT_STATUS(EFI_SUCCESS, pcd_->GetNextTokenSpace(&space));
  EXPECT_EQ(*space, kSpaceA);
  ASSERT_STATUS(EFI_SUCCESS, pcd_->GetNextTokenSpace(&space));
  EXPECT_EQ(*space, kSpaceB);
  ASSERT_STATUS(EFI_SUCCESS, pcd_->GetNextTokenSpace(&space));
  EXPECT_EQ(space, nullptr);
}

}  // namespace
}  // namespace sim_test
