// The configuration database accessors, with the database present, late or absent.
#include "lib/pcd.h"

#include <gtest/gtest.h>

#include "sim/pi/pcd_database.h"
#include "tests/lib/driver_fixture.h"

namespace {

constexpr EFI_GUID kSpace = {0x5ACE0001, 0x0001, 0x0001, {1, 2, 3, 4, 5, 6, 7, 8}};
// No token is ever defined in this space, so a lookup in it has to fail even with the database
// installed.
constexpr EFI_GUID kUnknownSpace = {0x5ACE0002, 0x0001, 0x0001, {1, 2, 3, 4, 5, 6, 7, 8}};

class PcdTest : public DriverTest {
 protected:
  // Called by the tests and not by SetUp, so that a test can use the accessors before the database
  // exists. The tokens are defined out of order, 5, 2, 9, while the walk must give them in
  // ascending order.
  void InstallDatabase() {
    database_.Define32(kSpace, 5, 0x1234);
    database_.Define64(kSpace, 2, 0xFFFF0000FFFF0000);
    // The value has four bytes in a space of 16, and PcdReadSize must answer the 4.
    database_.DefinePointer(kSpace, 9, {'H', 'F', 'D', 'M'}, 16);
    ASSERT_STATUS(EFI_SUCCESS, database_.Install(firmware_));
  }
  sim::PcdDatabase database_;
};

TEST_F(PcdTest, WithoutTheDatabaseReadsAnswerZeroAndWritesChangeNothing) {
  EXPECT_EQ(pcm::PcdServices(), nullptr);
  EXPECT_EQ(pcm::PcdRead32(kSpace, 5), 0u);
  EXPECT_EQ(pcm::PcdRead64(kSpace, 2), 0u);
  EXPECT_EQ(pcm::PcdReadPointer(kSpace, 9), nullptr);
  EXPECT_EQ(pcm::PcdReadSize(kSpace, 9), 0u);
  EXPECT_EQ(pcm::PcdNextToken(kSpace, 0), 0u);
  // The 32-bit write answers its argument even when nothing was stored, so a caller cannot tell
  // from it that the write was lost. The 64-bit write returns a status instead.
  EXPECT_EQ(pcm::PcdWrite32(kSpace, 5, 7), 7u);
  EXPECT_STATUS(EFI_NOT_FOUND, pcm::PcdWrite64(kSpace, 2, 7));
}

TEST_F(PcdTest, ADatabaseThatArrivesLateIsFoundThenKept) {
  // This read finds no database, and that failure must not be kept, or the next one would still
  // answer 0.
  EXPECT_EQ(pcm::PcdRead32(kSpace, 5), 0u);
  InstallDatabase();
  EXPECT_EQ(pcm::PcdRead32(kSpace, 5), 0x1234u);
  // Once found the instance is kept: uninstalling it does not make the driver look again.
  EFI_HANDLE handle = nullptr;
  // There is room for exactly one handle, so the call succeeds only if a single handle carries the
  // protocol.
  UINTN size = sizeof handle;
  ASSERT_STATUS(EFI_SUCCESS,
                firmware_.BootServices()->LocateHandle(ByProtocol, &EFI_PCD_PROTOCOL_GUID, nullptr, &size, &handle));
  ASSERT_STATUS(EFI_SUCCESS, firmware_.BootServices()->UninstallProtocolInterface(handle, &EFI_PCD_PROTOCOL_GUID,
                                                                                  database_.Protocol()));
  // The interface is gone from the firmware's handle database, but the object behind it lives as
  // long as the fixture, so the kept pointer still works.
  EXPECT_EQ(pcm::PcdServices(), database_.Protocol());
  EXPECT_EQ(pcm::PcdRead64(kSpace, 2), 0xFFFF0000FFFF0000u);
}

TEST_F(PcdTest, ReadsAndWritesReachTheirMembers) {
  InstallDatabase();
  EXPECT_EQ(std::string(static_cast<const char*>(pcm::PcdReadPointer(kSpace, 9)), 4), "HFDM");
  EXPECT_EQ(pcm::PcdReadSize(kSpace, 9), 4u);
  EXPECT_EQ(pcm::PcdWrite32(kSpace, 5, 0xABCD), 0xABCDu);
  EXPECT_EQ(pcm::PcdRead32(kSpace, 5), 0xABCDu);
  EXPECT_STATUS(EFI_SUCCESS, pcm::PcdWrite64(kSpace, 2, 42));
  EXPECT_EQ(pcm::PcdRead64(kSpace, 2), 42u);
  // A refused write still answers the value given; the 64-bit one says why.
  EXPECT_EQ(pcm::PcdWrite32(kSpace, 2, 0x77), 0x77u);
  EXPECT_EQ(pcm::PcdWrite32(kSpace, 99, 0x78), 0x78u);
  // The two failures differ: token 5 exists but is 32 bits wide, while the unknown space has no
  // token at all.
  EXPECT_STATUS(EFI_INVALID_PARAMETER, pcm::PcdWrite64(kSpace, 5, 1));
  EXPECT_STATUS(EFI_NOT_FOUND, pcm::PcdWrite64(kUnknownSpace, 5, 1));
  EXPECT_EQ(pcm::PcdRead64(kSpace, 2), 42u);
}

TEST_F(PcdTest, NextTokenWalksTheSpaceFromZeroAndEndsOnRefusal) {
  InstallDatabase();
  EXPECT_EQ(pcm::PcdNextToken(kSpace, 0), 2u);
  EXPECT_EQ(pcm::PcdNextToken(kSpace, 2), 5u);
  EXPECT_EQ(pcm::PcdNextToken(kSpace, 5), 9u);
  // 0 both starts the walk and ends it, so a caller can loop until it gets 0 back.
  EXPECT_EQ(pcm::PcdNextToken(kSpace, 9), 0u);
  EXPECT_EQ(pcm::PcdNextToken(kSpace, 4), 0u);  // not a token of the space
  EXPECT_EQ(pcm::PcdNextToken(kUnknownSpace, 0), 0u);
}

}  // namespace
