// Lock box requests: the argument errors found before anything is sent, the request as the
// service reads it, and the service's answers passed back as they are.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "boot/lock_box.h"
#include "platform/protocols/smm_communication.h"
#include "platform/smm_lock_box.h"
#include "sim/core/smm_code.h"
#include "tests/support/boot_script_fixture.h"

namespace boot_test {
namespace {

constexpr EFI_GUID kOwnLockBox = {0x0C0FFEE0, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}};
constexpr EFI_GUID kUnknownLockBox = {0x0BADF00D, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}};
// The request's status field holds all ones when it is sent, so this value coming back means that
// nobody wrote an answer into it.
constexpr UINT64 kUnanswered = ~UINT64{0};

class LockBoxTest : public BootTest {
 protected:
  // Loads the driver with the chosen SMM presence. The lock box answers unless a test says
  // otherwise, so only the silent-service test passes a second argument.
  EFI_STATUS LoadWith(sim::SmmPresence smm, sim::LockBoxPresence lock_box = sim::LockBoxPresence::Answering) {
    sim::PlatformServicesConfig config;
    config.smm = smm;
    config.lock_box = lock_box;
    return Load(config);
  }
  size_t Requests() { return firmware_.Effects().Count(sim::EffectKind::SmmCommunication); }
};

TEST_F(LockBoxTest, ArgumentErrorsAreFoundBeforeAnythingIsSent) {
  ASSERT_STATUS(EFI_SUCCESS, LoadWith(sim::SmmPresence::DriverOutsideSmm));
  UINT8 data[16] = {};
  UINTN length = sizeof data;
  // The lambdas capture by reference, so each call runs inside the loop against the same data and
  // length. In the last row the shift binds before the OR, giving 0x8000000000000001: bit 0 is
  // acceptable elsewhere in these tests, so bit 63 alone has to cause the refusal.
  const struct {
    const char* what;
    std::function<EFI_STATUS()> call;
  } cases[] = {
      {"save without a GUID", [&] { return pcm::LockBoxSave(nullptr, data, sizeof data); }},
      {"save without a buffer", [&] { return pcm::LockBoxSave(&kOwnLockBox, nullptr, sizeof data); }},
      {"save of no bytes", [&] { return pcm::LockBoxSave(&kOwnLockBox, data, 0); }},
      {"restore without a GUID", [&] { return pcm::LockBoxRestore(nullptr, data, &length); }},
      {"restore to a buffer of no length", [&] { return pcm::LockBoxRestore(&kOwnLockBox, data, nullptr); }},
      {"restore of a length to no buffer", [&] { return pcm::LockBoxRestore(&kOwnLockBox, nullptr, &length); }},
      {"attributes without a GUID", [&] { return pcm::LockBoxSetAttributes(nullptr, 1); }},
      {"attribute bit 1", [&] { return pcm::LockBoxSetAttributes(&kOwnLockBox, 2); }},
      {"attribute bit 63 beside bit 0", [&] { return pcm::LockBoxSetAttributes(&kOwnLockBox, 1ULL << 63 | 1); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_STATUS(EFI_INVALID_PARAMETER, c.call());
  }
  // The status alone could also have come from the service. The count of zero shows that the
  // driver refused each call by itself, and the unchanged length shows that a refused restore does
  // not write to its caller's variable.
  EXPECT_EQ(Requests(), 0u);
  EXPECT_EQ(length, sizeof data);
}

// Where a request goes: outside SMM through a communication protocol, inside SMM through
// SmiManage to the handlers of the lock box service's GUID, without the communicate header.
enum class Route { Communicate, SmiManage };

// The route's receiver of the test's own: it keeps each request as it came and answers with the
// status and length the test chose.
std::vector<uint8_t> sent;
UINTN sent_size;
UINT64 answer_status;
UINT64 answer_length;

void KeepAndAnswer(void* buffer, UINTN size, size_t parameters) {
  sent_size = size;
  sent = BytesOf(buffer, size);
  auto* bytes = static_cast<uint8_t*>(buffer) + parameters;
  std::memcpy(bytes + 8, &answer_status, sizeof answer_status);
  if (size - parameters >= 48) std::memcpy(bytes + 40, &answer_length, sizeof answer_length);
}
EFI_STATUS EFIAPI KeepRequest(const EFI_SMM_COMMUNICATION_PROTOCOL*, VOID* buffer, UINTN* size) {
  KeepAndAnswer(buffer, *size, sizeof(EFI_SMM_COMMUNICATE_HEADER));
  return EFI_SUCCESS;
}
EFI_STATUS EFIAPI KeepSmiRequest(EFI_HANDLE, const VOID*, VOID* buffer, UINTN* size) {
  KeepAndAnswer(buffer, *size, 0);
  return EFI_SUCCESS;
}

// Reads a value from the kept request by copying bytes, so the offset needs no alignment. The at()
// call checks only the first byte, so callers must know that offset plus sizeof(T) fits in the
// request.
template <class T>
T SentAt(size_t offset) {
  T value{};
  std::memcpy(&value, &sent.at(offset), sizeof value);
  return value;
}

class LockBoxRouteTest : public LockBoxTest, public ::testing::WithParamInterface<Route> {
 protected:
  // A platform whose only lock box service is the test's receiver.
  void LoadWithReceiver() {
    if (GetParam() == Route::Communicate) {
      ASSERT_STATUS(EFI_SUCCESS, LoadWith(sim::SmmPresence::None));
      EFI_HANDLE handle = nullptr;
      ASSERT_STATUS(EFI_SUCCESS, firmware_.BootServices()->InstallProtocolInterface(
                                     &handle, &EFI_SMM_COMMUNICATION_PROTOCOL_GUID, EFI_NATIVE_INTERFACE, &keeping_));
    } else {
      ASSERT_STATUS(EFI_SUCCESS, LoadWith(sim::SmmPresence::DriverInsideSmm, sim::LockBoxPresence::Absent));
      EFI_HANDLE dispatch = nullptr;
      ASSERT_STATUS(EFI_SUCCESS, platform_->SmmModel()->Table()->SmiHandlerRegister(
                                     KeepSmiRequest, &SMM_LOCK_BOX_COMMUNICATION_GUID, &dispatch));
    }
  }
  // Inside SMM the requests come from then on from an SMM handler of the driver's, which may not
  // leave SMM.
  void RunAsTheDriversCode() {
    if (GetParam() == Route::SmiManage)
      in_smm_.emplace(firmware_, sim::SmmCode::Kind::Handler, "the driver's SMM handler");
  }

 private:
  EFI_SMM_COMMUNICATION_PROTOCOL keeping_ = {KeepRequest};
  std::optional<sim::SmmCode> in_smm_;
};

TEST_P(LockBoxRouteTest, RequestsAreWrittenAsTheServiceReadsThemAndItsAnswersReadBack) {
  LoadWithReceiver();
  RunAsTheDriversCode();
  // Spelled out: the header GUID the lock box service answers to.
  constexpr EFI_GUID kLockBoxCommunication = {
      0x2A3CFEBD, 0x27E8, 0x4D0A, {0x8B, 0x79, 0xD6, 0x88, 0xC2, 0xA3, 0xE1, 0xC0}};
  // Where the request's data begins in what the receiver is given.
  const size_t at = GetParam() == Route::Communicate ? 24 : 0;
  UINT8 data[16] = {};
  UINTN length = sizeof data;
  answer_status = EFI_WRITE_PROTECTED;
  answer_length = 0x1234;

  const struct {
    const char* what;
    std::function<EFI_STATUS()> call;
    UINTN size;
    UINT32 command;
    UINT64 buffer_or_attributes;
    UINT64 length;  // save and restore only
  } cases[] = {
      {"save", [&] { return pcm::LockBoxSave(&kOwnLockBox, data, sizeof data); }, 72, 1, Address(data), 16},
      {"restore to a buffer", [&] { return pcm::LockBoxRestore(&kOwnLockBox, data, &length); }, 72, 3, Address(data),
       16},
      {"restore in place", [&] { return pcm::LockBoxRestore(&kOwnLockBox, nullptr, nullptr); }, 72, 3, 0, 0},
      {"set attributes", [&] { return pcm::LockBoxSetAttributes(&kOwnLockBox, 1); }, 64, 4, 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_STATUS(EFI_WRITE_PROTECTED, c.call());
    ASSERT_EQ(sent_size, c.size - 24 + at);
    ASSERT_EQ(sent.size(), c.size - 24 + at);
    if (GetParam() == Route::Communicate) {
      EXPECT_EQ(SentAt<EFI_GUID>(0), kLockBoxCommunication);
      EXPECT_EQ(SentAt<UINT64>(16), c.size - 24);  // message length
    }
    EXPECT_EQ(SentAt<UINT32>(at + 0), c.command);
    EXPECT_EQ(SentAt<UINT32>(at + 4), c.size - 24);  // data length
    EXPECT_EQ(SentAt<UINT64>(at + 8), kUnanswered);
    EXPECT_EQ(SentAt<EFI_GUID>(at + 16), kOwnLockBox);
    EXPECT_EQ(SentAt<UINT64>(at + 32), c.buffer_or_attributes);
    if (c.size == 72) EXPECT_EQ(SentAt<UINT64>(at + 40), c.length);
  }
  EXPECT_EQ(length, 0x1234u);  // the restore took the length the service wrote back
  // Inside SMM nothing went through the communication protocol (and no boot service was called,
  // which the fixture would report as a fault).
  if (GetParam() == Route::SmiManage) EXPECT_EQ(Requests(), 0u);
}

TEST_P(LockBoxRouteTest, TheServicesAnswersComeBackAsTheyAre) {
  ASSERT_STATUS(EFI_SUCCESS, LoadWith(GetParam() == Route::Communicate ? sim::SmmPresence::DriverOutsideSmm
                                                                       : sim::SmmPresence::DriverInsideSmm));
  RunAsTheDriversCode();
  UINT8 saved[16];
  for (UINT8 i = 0; i < sizeof saved; ++i) saved[i] = static_cast<UINT8>(i + 1);
  const std::vector<uint8_t> original = BytesOf(saved, sizeof saved);
  UINT8 buffer[32] = {};
  UINTN length = 8;

  ASSERT_STATUS(EFI_SUCCESS, pcm::LockBoxSave(&kOwnLockBox, saved, sizeof saved));
  EXPECT_STATUS(EFI_ALREADY_STARTED, pcm::LockBoxSave(&kOwnLockBox, saved, sizeof saved));
  EXPECT_STATUS(EFI_BUFFER_TOO_SMALL, pcm::LockBoxRestore(&kOwnLockBox, buffer, &length));
  EXPECT_EQ(length, sizeof saved);
  length = sizeof buffer;
  EXPECT_STATUS(EFI_SUCCESS, pcm::LockBoxRestore(&kOwnLockBox, buffer, &length));
  EXPECT_EQ(length, sizeof saved);
  EXPECT_EQ(BytesOf(buffer, sizeof saved), original);

  // In place only once the attribute allows it.
  saved[0] = 0xAA;
  EXPECT_STATUS(EFI_WRITE_PROTECTED, pcm::LockBoxRestore(&kOwnLockBox, nullptr, nullptr));
  EXPECT_STATUS(EFI_SUCCESS, pcm::LockBoxSetAttributes(&kOwnLockBox, kRestoreInPlace));
  EXPECT_STATUS(EFI_SUCCESS, pcm::LockBoxRestore(&kOwnLockBox, nullptr, nullptr));
  EXPECT_EQ(BytesOf(saved, sizeof saved), original);

  EXPECT_STATUS(EFI_NOT_FOUND, pcm::LockBoxRestore(&kUnknownLockBox, buffer, &length));
  EXPECT_STATUS(EFI_NOT_FOUND, pcm::LockBoxSetAttributes(&kUnknownLockBox, kRestoreInPlace));
}

INSTANTIATE_TEST_SUITE_P(Routes, LockBoxRouteTest, ::testing::Values(Route::Communicate, Route::SmiManage),
                         [](const ::testing::TestParamInfo<Route>& info) {
                           return info.param == Route::Communicate ? "OutsideSmm" : "InsideSmm";
                         });

TEST_F(LockBoxTest, WithoutTheCommunicationProtocolNothingStarts) {
  ASSERT_STATUS(EFI_SUCCESS, LoadWith(sim::SmmPresence::None));
  UINT8 data[16] = {};
  UINTN length = sizeof data;
  // The arguments here are all valid, so the status comes from the absent protocol and not from
  // the argument checks.
  EXPECT_STATUS(EFI_NOT_STARTED, pcm::LockBoxSave(&kOwnLockBox, data, sizeof data));
  EXPECT_STATUS(EFI_NOT_STARTED, pcm::LockBoxRestore(&kOwnLockBox, data, &length));
  EXPECT_STATUS(EFI_NOT_STARTED, pcm::LockBoxSetAttributes(&kOwnLockBox, kRestoreInPlace));
  EXPECT_EQ(length, sizeof data);
}

// A service that leaves the request untouched, or inside SMM none at all (there is no protocol
// to miss there), leaves the status as it was preset.
struct Unanswered {
  const char* name;
  sim::SmmPresence smm;
  sim::LockBoxPresence lock_box;
  size_t communicated;  // requests through the communication protocol
};

class UnansweredTest : public LockBoxTest, public ::testing::WithParamInterface<Unanswered> {};

TEST_P(UnansweredTest, AServiceThatLeavesTheRequestUntouchedAnswersAllOnes) {
  const Unanswered& c = GetParam();
  ASSERT_STATUS(EFI_SUCCESS, LoadWith(c.smm, c.lock_box));
  std::optional<sim::SmmCode> in_smm;
  if (c.smm == sim::SmmPresence::DriverInsideSmm)
    in_smm.emplace(firmware_, sim::SmmCode::Kind::Handler, "the driver's SMM handler");
  UINT8 data[16] = {};
  UINTN length = sizeof data;
  EXPECT_EQ(pcm::LockBoxSave(&kOwnLockBox, data, sizeof data), kUnanswered);
  EXPECT_EQ(pcm::LockBoxRestore(&kOwnLockBox, data, &length), kUnanswered);
  EXPECT_EQ(length, sizeof data);
  EXPECT_EQ(pcm::LockBoxSetAttributes(&kOwnLockBox, kRestoreInPlace), kUnanswered);
  EXPECT_EQ(Requests(), c.communicated);
  if (platform_->LockBoxes() != nullptr) EXPECT_TRUE(platform_->LockBoxes()->LockBoxes().empty());
}

INSTANTIATE_TEST_SUITE_P(Services, UnansweredTest,
                         ::testing::Values(Unanswered{"OutsideSmmSilent", sim::SmmPresence::DriverOutsideSmm,
                                                      sim::LockBoxPresence::Silent, 3},
                                           Unanswered{"InsideSmmSilent", sim::SmmPresence::DriverInsideSmm,
                                                      sim::LockBoxPresence::Silent, 0},
                                           Unanswered{"InsideSmmAbsent", sim::SmmPresence::DriverInsideSmm,
                                                      sim::LockBoxPresence::Absent, 0}),
                         [](const ::testing::TestParamInfo<Unanswered>& info) { return info.param.name; });

}  // namespace
}  // namespace boot_test
