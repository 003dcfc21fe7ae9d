// The call trace: it wraps the firmware's tables while it lasts, keeps the driver's own calls
// with their arguments in a readable form, and passes every call on unchanged, but for the one
// driver's call a failure plan names.
#include "sim/core/call_trace.h"

#include <algorithm>
#include <map>

#include "platform/protocols/device_path.h"
#include "sim/core/traced_member.h"
#include "tests/sim/firmware_fixture.h"

namespace sim_test {
namespace {

class CallTraceTest : public FirmwareTest {
 protected:
  // Whether the table's CRC is the one its bytes give, as a consumer checks it.
  template <class Table>
  bool CrcHolds(const Table& table) {
    Table copy = table;
    copy.Hdr.CRC32 = 0;
    UINT32 crc = 0;
    EXPECT_STATUS(EFI_SUCCESS, bs->CalculateCrc32(&copy, table.Hdr.HeaderSize, &crc));
    return crc == table.Hdr.CRC32;
  }

  static std::vector<const sim::TracedCall*> CallsNaming(const sim::CallTrace& trace, const std::string& argument) {
    std::vector<const sim::TracedCall*> found;
    for (const sim::TraceGroup& group : trace.Groups())
      for (const sim::TracedCall& call : group.calls)
        if (std::find(call.arguments.begin(), call.arguments.end(), argument) != call.arguments.end())
          found.push_back(&call);
    return found;
  }
};

TEST_F(CallTraceTest, WrapsTheServiceTablesWhileItLastsKeepingTheirCrcs) {
  const auto locate = bs->LocateProtocol;
  const auto get_variable = rt->GetVariable;
  {
    sim::CallTrace trace(firmware_, sim::LinkedDriver());
    EXPECT_NE(bs->LocateProtocol, locate);
    EXPECT_NE(rt->GetVariable, get_variable);
    EXPECT_TRUE(CrcHolds(*bs));
    EXPECT_TRUE(CrcHolds(*rt));
  }
  EXPECT_EQ(bs->LocateProtocol, locate);
  EXPECT_EQ(rt->GetVariable, get_variable);
  EXPECT_TRUE(CrcHolds(*bs));
  EXPECT_TRUE(CrcHolds(*rt));
}

TEST_F(CallTraceTest, KeepsTheDriversCallsAndLeavesOutEveryoneElses) {
  sim::CallTrace trace(firmware_, sim::LinkedDriver());
  void* interface = nullptr;
  EXPECT_STATUS(EFI_NOT_FOUND, bs->LocateProtocol(&kProtocolA, nullptr, &interface));
  trace.BeginGroup("entry");
  ASSERT_STATUS(EFI_SUCCESS, firmware_.LoadDriver(sim::LinkedDriver()));
  SetPoolBaseline();

  EXPECT_TRUE(CallsNaming(trace, "ProtocolA").empty());
  // The driver registers its bindings, which the firmware installs on new handles.
  std::vector<const sim::TracedCall*> bindings = CallsNaming(trace, "DriverBinding");
  ASSERT_FALSE(bindings.empty());
  EXPECT_EQ(bindings.front()->service, "InstallMultipleProtocolInterfaces");
  EXPECT_EQ(bindings.front()->result, "EFI_SUCCESS");
  EXPECT_EQ(trace.Groups().back().label, "entry");
}

TEST_F(CallTraceTest, PassesTheVariadicServicesTheirWholeList) {
  sim::CallTrace trace(firmware_, sim::LinkedDriver());
  EFI_HANDLE handle = nullptr;
  int a = 0;
  int b = 0;
  ASSERT_STATUS(EFI_SUCCESS, bs->InstallMultipleProtocolInterfaces(&handle, &kProtocolA, &a, &kProtocolB, &b, nullptr));
  EXPECT_EQ(firmware_.InterfaceOn(handle, kProtocolA), &a);
  EXPECT_EQ(firmware_.InterfaceOn(handle, kProtocolB), &b);
  ASSERT_STATUS(EFI_SUCCESS,
                bs->UninstallMultipleProtocolInterfaces(handle, &kProtocolA, &a, &kProtocolB, &b, nullptr));
  EXPECT_FALSE(firmware_.IsValidHandle(handle));
}

// The driver's calls in the trace to a service.
std::vector<const sim::TracedCall*> CallsTo(const sim::CallTrace& trace, const std::string& service) {
  std::vector<const sim::TracedCall*> found;
  for (const sim::TraceGroup& group : trace.Groups())
    for (const sim::TracedCall& call : group.calls)
      if (call.service == service) found.push_back(&call);
  return found;
}

TEST_F(CallTraceTest, CountsTheDriversCallsToMembersThatCanFailAndNoOneElses) {
  sim::CallTrace trace(firmware_, sim::LinkedDriver());
  void* interface = nullptr;
  EXPECT_STATUS(EFI_NOT_FOUND, bs->LocateProtocol(&kProtocolA, nullptr, &interface));
  EXPECT_TRUE(trace.FailableCalls().empty());
  ASSERT_STATUS(EFI_SUCCESS, firmware_.LoadDriver(sim::LinkedDriver()));
  SetPoolBaseline();

  std::map<std::string, size_t> traced;
  for (const sim::TraceGroup& group : trace.Groups())
    for (const sim::TracedCall& call : group.calls) ++traced[call.service];
  ASSERT_GT(traced["InstallMultipleProtocolInterfaces"], 0U);
  for (const auto& [service, count] : trace.FailableCalls()) EXPECT_EQ(count, traced[service]) << service;
  EXPECT_FALSE(trace.FailureInjected());
}

// The driver registers its bindings in several calls; the plan fails the second, which then
// installs nothing, and leaves the others be.
TEST_F(CallTraceTest, FailsTheCallThePlanNamesWithoutCallingTheMember) {
  sim::CallTrace trace(firmware_, sim::LinkedDriver());
  const std::string service = "InstallMultipleProtocolInterfaces";
  trace.FailCall({service, 2, EFI_OUT_OF_RESOURCES});
  EFI_HANDLE handle = nullptr;
  EXPECT_STATUS(EFI_SUCCESS, bs->InstallMultipleProtocolInterfaces(&handle, &kProtocolA, nullptr, nullptr));
  (void)firmware_.LoadDriver(sim::LinkedDriver());
  SetPoolBaseline();

  std::vector<const sim::TracedCall*> calls = CallsTo(trace, service);
  ASSERT_GE(calls.size(), 2U);
  EXPECT_TRUE(trace.FailureInjected());
  for (size_t k = 1; k <= calls.size(); ++k) {
    EXPECT_EQ(calls[k - 1]->injected, k == 2) << k;
    if (k == 2) EXPECT_EQ(calls[k - 1]->result, "EFI_OUT_OF_RESOURCES");
  }
  EXPECT_EQ(trace.FailableCalls().at(service), calls.size());
  // Every call but the injected one reached the firmware, which logs each interface it installs.
  const std::vector<std::string>& named = calls[1]->arguments;  // the handle, then one GUID per pair
  auto is_named = [&](const std::string& guid) {
    return std::find(named.begin() + 1, named.end(), guid) != named.end();
  };
  size_t installed = 0;
  for (const sim::TracedCall* call : calls)
    if (!call->injected) installed += std::count_if(call->arguments.begin() + 1, call->arguments.end(), is_named);
  size_t logged = 0;
  for (const std::string& text : EffectTexts(sim::EffectKind::ProtocolInstalled))
    logged += is_named(text.substr(text.find(' ') + 1));  // "#17 DriverBinding"
  EXPECT_EQ(logged, installed);
}

TEST_F(CallTraceTest, ArgumentsReadAsAPersonReadsThem) {
  EFI_HANDLE handle = NewHandle(kProtocolA);
  int not_a_handle = 0;
  UINTN slot = 0;
  EFI_DEVICE_PATH_PROTOCOL* path = Path("PciRoot(0x0)/Pci(0x2,0x0)");
  EXPECT_EQ(sim::ArgumentText(firmware_, &kProtocolB), "ProtocolB");
  EXPECT_EQ(sim::ArgumentText(firmware_, static_cast<const EFI_GUID*>(nullptr)), "NULL");
  EXPECT_EQ(sim::ArgumentText(firmware_, u"ConOut"), "\"ConOut\"");
  EXPECT_EQ(sim::ArgumentText(firmware_, path), "PciRoot(0x0)/Pci(0x2,0x0)");
  EXPECT_EQ(sim::ArgumentText(firmware_, &path), "PciRoot(0x0)/Pci(0x2,0x0)");
  EXPECT_EQ(sim::ArgumentText(firmware_, handle), firmware_.HandleName(handle));
  EXPECT_EQ(sim::ArgumentText(firmware_, static_cast<void*>(&not_a_handle)), "…");
  EXPECT_EQ(sim::ArgumentText(firmware_, static_cast<void*>(nullptr)), "NULL");
  EXPECT_EQ(sim::ArgumentText(firmware_, &slot), "…");
  EXPECT_EQ(sim::ArgumentText(firmware_, UINTN{3}), "3");
  EXPECT_EQ(sim::ArgumentText(firmware_, UINTN{0x30000017}), "0x30000017");
  EXPECT_EQ(sim::ResultText(EFI_NOT_FOUND, sim::Returns::Status), "EFI_NOT_FOUND");
  EXPECT_EQ(sim::ResultText(UINT64{0x10}, sim::Returns::Value), "0x10");
}

}  // namespace
}  // namespace sim_test
