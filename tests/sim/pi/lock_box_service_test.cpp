// The SMM communication protocol, the lock box service behind it, and the platform's
// ready-to-lock signal and the runtime-phase signals that come as the boot ends.
#include <cstring>

#include "platform/protocols/smm_ready_to_lock.h"
#include "platform/protocols/smm_runtime_phase.h"
#include "sim/pi/lock_box_service.h"
#include "sim/pi/phase_signals.h"
#include "sim/pi/smm.h"
#include "sim/pi/smm_communication.h"
#include "tests/sim/firmware_fixture.h"
#include "tests/support/boot_ends.h"

namespace sim_test {
namespace {

// A communicate buffer: the header, then room for the message.
struct Buffer {
  // Communicate is given only the address of the whole struct, so the message has to follow the
  // header directly.
  EFI_SMM_COMMUNICATE_HEADER header;
  // Messages must fit in these 64 bytes. The longest request built below is 48.
  uint8_t message[64];
};

// The handlers are plain functions and ignore their context argument, so what they see is passed
// to the test through globals.
std::vector<uint8_t> delivered;
// Must be set before the call to Communicate, as KeepMessage reports it as the size of its reply.
UINTN reply_size;
// Acts as a handler that takes the message: it keeps a copy, leaves the bytes as they are and
// changes only the size.
EFI_STATUS EFIAPI KeepMessage(EFI_HANDLE, const VOID*, VOID* message, UINTN* size) {
  // The copy comes first because the next step overwrites the incoming size.
  delivered.assign(static_cast<uint8_t*>(message), static_cast<uint8_t*>(message) + *size);
  *size = reply_size;
  return EFI_SUCCESS;
}

// Stands for a handler that ran but did not claim the interrupt.
EFI_STATUS EFIAPI LeavePending(EFI_HANDLE, const VOID*, VOID*, UINTN*) {
  return sim::EFI_WARN_INTERRUPT_SOURCE_PENDING;
}

TEST_F(FirmwareTest, CommunicateHandsTheMessageToTheHandlersOfItsHeaderGuid) {
  sim::Smm smm(firmware_);
  sim::SmmCommunication communication(firmware_, smm);
  ASSERT_STATUS(EFI_SUCCESS, communication.Install());
  EFI_SMM_COMMUNICATION_PROTOCOL* protocol = nullptr;
  ASSERT_STATUS(EFI_SUCCESS,
                bs->LocateProtocol(&EFI_SMM_COMMUNICATION_PROTOCOL_GUID, nullptr, reinterpret_cast<void**>(&protocol)));
  EFI_HANDLE dispatch = nullptr;
  ASSERT_STATUS(EFI_SUCCESS, smm.Table()->SmiHandlerRegister(KeepMessage, &kProtocolA, &dispatch));

  Buffer buffer{};
  buffer.header.HeaderGuid = kProtocolA;
  buffer.header.MessageLength = 16;
  for (uint8_t i = 0; i < 16; ++i) buffer.message[i] = i;
  // CommSize counts the header as well as the message, while MessageLength counts the message
  // alone.
  UINTN size = sizeof buffer.header + 16;
  reply_size = 4;
  EXPECT_STATUS(EFI_SUCCESS, protocol->Communicate(protocol, &buffer, &size));
  EXPECT_EQ(delivered, std::vector<uint8_t>(buffer.message, buffer.message + 16));
  EXPECT_EQ(buffer.header.MessageLength, 4u);  // the reply's size
  EXPECT_EQ(size, sizeof buffer.header + 4);
  // The reply left 4 here, so the length is put back before the next message. The same is done
  // before the later calls.
  buffer.header.MessageLength = 16;
  EXPECT_STATUS(EFI_SUCCESS, protocol->Communicate(protocol, &buffer, nullptr));  // CommSize is optional
  EXPECT_EQ(buffer.header.MessageLength, 4u);

  EXPECT_STATUS(EFI_INVALID_PARAMETER, protocol->Communicate(protocol, nullptr, &size));
  buffer.header.MessageLength = 16;
  // One byte less than the header and its 16-byte message need. The refusal leaves MessageLength
  // as it was.
  size = sizeof buffer.header + 15;
  EXPECT_STATUS(EFI_INVALID_PARAMETER, protocol->Communicate(protocol, &buffer, &size));
  EXPECT_EQ(buffer.header.MessageLength, 16u);
  // One byte over the limit. This refusal does write back: both sizes are lowered to the largest
  // that would be taken.
  buffer.header.MessageLength = sim::SmmCommunication::kLargestMessage + 1;
  size = sizeof buffer.header + buffer.header.MessageLength;
  EXPECT_STATUS(EFI_BAD_BUFFER_SIZE, protocol->Communicate(protocol, &buffer, &size));
  EXPECT_EQ(buffer.header.MessageLength, sim::SmmCommunication::kLargestMessage);
  EXPECT_EQ(size, sizeof buffer.header + sim::SmmCommunication::kLargestMessage);
  // No handler is registered for this GUID yet, and the failed call is still recorded as an
  // effect.
  buffer.header.HeaderGuid = kProtocolB;
  buffer.header.MessageLength = 16;
  EXPECT_STATUS(EFI_NOT_FOUND, protocol->Communicate(protocol, &buffer, nullptr));
  EXPECT_EQ(EffectTexts(sim::EffectKind::SmmCommunication).back(), "ProtocolB 16 bytes: EFI_NOT_FOUND");
  // A handler that leaves the interrupt pending has not taken the message either.
  ASSERT_STATUS(EFI_SUCCESS, smm.Table()->SmiHandlerRegister(LeavePending, &kProtocolB, &dispatch));
  EXPECT_STATUS(EFI_NOT_FOUND, protocol->Communicate(protocol, &buffer, nullptr));
}

// Sends lock box requests the way a driver would, through the communication protocol into SMM. A
// request is built as raw bytes, sent as a copy, and the answer is read from the status field of
// the returned bytes.
class LockBoxServiceTest : public FirmwareTest {
 protected:
  // Installs the way in before the service behind it, and stops the test if either fails.
  void SetUp() override {
    ASSERT_STATUS(EFI_SUCCESS, communication_.Install());
    ASSERT_STATUS(EFI_SUCCESS, service_.Register());
  }

  // Sends the message as given and returns what the service left of it.
  std::vector<uint8_t> Send(const std::vector<uint8_t>& message) {
    Buffer buffer{};
    buffer.header.HeaderGuid = SMM_LOCK_BOX_COMMUNICATION_GUID;
    buffer.header.MessageLength = message.size();
    std::memcpy(buffer.message, message.data(), message.size());
    EFI_SMM_COMMUNICATION_PROTOCOL* protocol = communication_.Protocol();
    // The call itself succeeds even for a request the service turns down: the service's verdict is
    // in the message, not in this status.
    EXPECT_STATUS(EFI_SUCCESS, protocol->Communicate(protocol, &buffer, nullptr));
    return std::vector<uint8_t>(buffer.message, buffer.message + message.size());
  }

  // A request of `size` bytes: the parameter header with the status preset to all ones, the
  // GUID, and the field at offset 32 (buffer or attributes) and 40 (length).
  static std::vector<uint8_t> Request(UINT32 command, UINT32 data_length, size_t size, UINT64 at32 = 0,
                                      UINT64 at40 = 0) {
    // All fields are written into the full 48 bytes and the result is cut at the end. A size of 40
    // thus drops the length field, and 12 cuts the status in half.
    std::vector<uint8_t> request(48, 0);
    // No case expects all ones, so a request that got no answer cannot pass for one that did.
    const UINT64 unanswered = ~UINT64{0};
    std::memcpy(&request[0], &command, 4);
    // Kept apart from the real size, so that a request can claim more or less than it carries.
    std::memcpy(&request[4], &data_length, 4);
    std::memcpy(&request[8], &unanswered, 8);
    std::memcpy(&request[16], &kProtocolA, 16);
    std::memcpy(&request[32], &at32, 8);
    std::memcpy(&request[40], &at40, 8);
    request.resize(size);
    return request;
  }

  // Reads the 8 bytes at offset 8, so the message must be at least 16 bytes long.
  static EFI_STATUS StatusIn(const std::vector<uint8_t>& answered) {
    UINT64 status = 0;
    std::memcpy(&status, &answered[8], sizeof status);
    return status;
  }

  // Declared first, as the other two are built with a reference to it.
  sim::Smm smm_{firmware_};
  sim::SmmCommunication communication_{firmware_, smm_};
  sim::LockBoxService service_{firmware_, smm_};
};

// Reached from inside SMM without a message, the service has nothing to serve: it answers as
// an SMI handler does for an interrupt it leaves to others.
TEST_F(LockBoxServiceTest, WithoutAMessageItLeavesTheInterruptToOthers) {
  EXPECT_STATUS(sim::EFI_WARN_INTERRUPT_SOURCE_PENDING,
                smm_.Table()->SmiManage(&SMM_LOCK_BOX_COMMUNICATION_GUID, nullptr, nullptr, nullptr));
  EXPECT_TRUE(firmware_.Faults().empty());
  EXPECT_EQ(firmware_.Effects().Count(sim::EffectKind::LockBox), 0u);
}

TEST_F(LockBoxServiceTest, RequestsItCannotServeAreAnsweredOrLeftAlone) {
  UINT8 content[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  const UINT64 address = reinterpret_cast<UINT64>(content);
  // The order of the rows matters. Restore and attributes must fail as unknown before "a save"
  // creates the lock box, and the two rows after it need it to exist.
  const struct {
    const char* what;
    std::vector<uint8_t> request;
    EFI_STATUS status;
  } cases[] = {
      {"an update, which it does not serve", Request(2, 48, 48, address, 8), EFI_UNSUPPORTED},
      {"a save whose data length is short", Request(1, 40, 48, address, 8), EFI_INVALID_PARAMETER},
      {"a save whose message is short", Request(1, 48, 40, address, 8), EFI_INVALID_PARAMETER},
      {"a save of no buffer", Request(1, 48, 48, 0, 8), EFI_INVALID_PARAMETER},
      {"a save of no bytes", Request(1, 48, 48, address, 0), EFI_INVALID_PARAMETER},
      {"a restore of an unknown lock box", Request(3, 48, 48, address, 8), EFI_NOT_FOUND},
      {"attributes of an unknown lock box", Request(4, 40, 40, 1), EFI_NOT_FOUND},
      {"a save", Request(1, 48, 48, address, 8), EFI_SUCCESS},
      {"attribute bit 1", Request(4, 40, 40, 2), EFI_INVALID_PARAMETER},
      {"the same save again", Request(1, 48, 48, address + 1, 4), EFI_ALREADY_STARTED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_STATUS(c.status, StatusIn(Send(c.request)));
  }
  ASSERT_EQ(service_.LockBoxes().size(), 1u);
  // The repeated save offered 4 bytes from one further on, 2 3 4 5. Finding 1 to 8 here shows that
  // it replaced nothing.
  EXPECT_EQ(service_.LockBoxes()[0].contents, std::vector<uint8_t>(content, content + 8));
  // Neither the attributes sent before the lock box existed nor the refused bit 1 may have stuck.
  EXPECT_EQ(service_.LockBoxes()[0].attributes, 0u);

  // Too short to hold an answer, or sent to a service that is not answering: left as it came.
  const std::vector<uint8_t> short_request = Request(1, 48, 12);
  EXPECT_EQ(Send(short_request), short_request);
  // The same kind of save was answered above. Now the status must still be all ones when it comes
  // back.
  service_.SetAnswering(false);
  const std::vector<uint8_t> save = Request(1, 48, 48, address, 8);
  EXPECT_EQ(Send(save), save);
}

// Both kinds of callback add to this one list, so it shows the order of signals across DXE and
// SMM.
std::vector<std::string> signalled;
void EFIAPI OnDxeSignal(EFI_EVENT, void*) { signalled.push_back("dxe"); }
EFI_STATUS EFIAPI OnSmmSignal(const EFI_GUID* protocol, VOID* interface, EFI_HANDLE) {
  // Notes a null interface in the text, so the comparison also proves that the protocol came
  // without one.
  signalled.push_back(sim::GuidName(*protocol) + (interface == nullptr ? " null" : ""));
  return EFI_SUCCESS;
}

// However the boot ends, its runtime-phase protocol comes into SMM.
class PhaseSignalsTest : public FirmwareTest, public ::testing::WithParamInterface<test_support::BootEnd> {};

TEST_P(PhaseSignalsTest, SignalsAreProtocolsInstalledWithNoInterface) {
  sim::Smm smm(firmware_);
  sim::PhaseSignals signals(firmware_, &smm);
  EFI_EVENT event = nullptr;
  void* registration = nullptr;
  ASSERT_STATUS(EFI_SUCCESS, bs->CreateEvent(EVT_NOTIFY_SIGNAL, TPL_CALLBACK, OnDxeSignal, nullptr, &event));
  ASSERT_STATUS(EFI_SUCCESS,
                bs->RegisterProtocolNotify(&EFI_DXE_SMM_READY_TO_LOCK_PROTOCOL_GUID, event, &registration));
  // Listens for both ways the boot can end, so a signal for the wrong one would show up in the
  // list.
  for (const EFI_GUID* protocol :
       {&EFI_SMM_READY_TO_LOCK_PROTOCOL_GUID, &SMM_EXIT_BOOT_SERVICES_PROTOCOL_GUID, &SMM_LEGACY_BOOT_PROTOCOL_GUID})
    ASSERT_STATUS(EFI_SUCCESS, smm.Table()->SmmRegisterProtocolNotify(protocol, OnSmmSignal, &registration));
  // The list is a global and keeps its entries from one parameter's run to the next.
  signalled.clear();

  ASSERT_STATUS(EFI_SUCCESS, signals.ReadyToLock());
  // Signalled a second time on purpose: each call installs on a new handle and notifies again,
  // which gives the two handles checked below.
  ASSERT_STATUS(EFI_SUCCESS, signals.ReadyToLock());
  // The parameter holds a pointer to the firmware member that ends the boot in its way.
  ASSERT_STATUS(EFI_SUCCESS, (firmware_.*GetParam().end)());
  EXPECT_TRUE(firmware_.BootServicesExited());
  EXPECT_EQ(signalled, (std::vector<std::string>{"dxe", "SmmReadyToLock null", "dxe", "SmmReadyToLock null",
                                                 sim::GuidName(*GetParam().smm_signal) + " null"}));
  EXPECT_EQ(smm.HandlesWith(EFI_SMM_READY_TO_LOCK_PROTOCOL_GUID).size(), 2u);
  EXPECT_EQ(smm.HandlesWith(*GetParam().smm_signal).size(), 1u);
  // The sum over both protocols is 1, so the one for the other way of ending was not installed.
  EXPECT_EQ(smm.HandlesWith(SMM_EXIT_BOOT_SERVICES_PROTOCOL_GUID).size() +
                smm.HandlesWith(SMM_LEGACY_BOOT_PROTOCOL_GUID).size(),
            1u);
  std::vector<EFI_HANDLE> dxe_signals;
  for (EFI_HANDLE handle : firmware_.Handles())
    if (firmware_.HasProtocol(handle, EFI_DXE_SMM_READY_TO_LOCK_PROTOCOL_GUID)) dxe_signals.push_back(handle);
  ASSERT_EQ(dxe_signals.size(), 2u);
  // The interface is null although the handle has the protocol, which is why the loop above asks
  // HasProtocol and not for the interface.
  EXPECT_EQ(firmware_.InterfaceOn(dxe_signals[0], EFI_DXE_SMM_READY_TO_LOCK_PROTOCOL_GUID), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Ends, PhaseSignalsTest, ::testing::ValuesIn(test_support::kBootEnds),
                         test_support::BootEndName);

// With a null SMM the signals still reach DXE but nothing is installed in SMM.
TEST_F(FirmwareTest, WithoutSmmThereIsOnlyTheDxeSignalAndNoWaitForTheEndOfTheBoot) {
  sim::Smm smm(firmware_);  // another platform's, which hears nothing of this one
  sim::PhaseSignals without_smm(firmware_, nullptr);
  // Nothing waits for the end of the boot, since there is no SMM to tell about it.
  EXPECT_EQ(firmware_.OpenEvents(), 0u);
  ASSERT_STATUS(EFI_SUCCESS, without_smm.ReadyToLock());
  EXPECT_EQ(without_smm.ReadyToLockHandles().size(), 1u);
  ASSERT_STATUS(EFI_SUCCESS, firmware_.ExitBootServices());
  EXPECT_TRUE(smm.HandlesWith(EFI_SMM_READY_TO_LOCK_PROTOCOL_GUID).empty());
  EXPECT_TRUE(smm.HandlesWith(SMM_EXIT_BOOT_SERVICES_PROTOCOL_GUID).empty());
}

}  // namespace
}  // namespace sim_test
