#include "platform_services.h"

#include "firmware.h"
#include "platform/status.h"
#include "shared_values.h"

namespace fwtest {

namespace {

// QEMU's counter runs at the host's rate under TCG and KVM alike; anything a real or virtual
// x86 machine could have is accepted.
constexpr UINT64 kLowestPlausibleHz = 100'000'000;
constexpr UINT64 kHighestPlausibleHz = 10'000'000'000;

// Two measurements of one counter against one timer differ by the moments each measurement
// misses at its ends: a few microseconds against the driver's millisecond.
constexpr UINT64 kTscAgreementPercent = 5;

constexpr UINT8 kNewSharedState[shared_values::SharedStateRecord::kSize] = {0, 0, 1, 1, 0};

// Compares bytes, which is exact because a GUID is 16 bytes without padding.
bool SameGuid(const EFI_GUID& a, const EFI_GUID& b) {
  const UINT8* x = reinterpret_cast<const UINT8*>(&a);
  const UINT8* y = reinterpret_cast<const UINT8*>(&b);
  for (UINTN i = 0; i < sizeof a; ++i)
    if (x[i] != y[i]) return false;
  return true;
}

// The first entry with the GUID wins; null when none has it.
const void* ConfigurationTable(const EFI_GUID& guid) {
  for (UINTN i = 0; i < firmware.system->NumberOfTableEntries; ++i)
    if (SameGuid(firmware.system->ConfigurationTable[i].VendorGuid, guid))
      return firmware.system->ConfigurationTable[i].VendorTable;
  return nullptr;
}

void* Interface(const EFI_GUID& protocol) {
  void* interface = nullptr;
  return EFI_ERROR(firmware.boot->LocateProtocol(&protocol, nullptr, &interface)) ? nullptr : interface;
}

void CheckTscFrequency(Report& report) {
  const auto* hz = static_cast<const UINT64*>(ConfigurationTable(shared_values::TscFrequencyGuid));
  if (!report.Check(Text("TSC frequency configuration table published"), hz != nullptr, Text("no table"))) return;
  report.Note(Text("TSC frequency measured on the 8254: ").AddDecimal(*hz).Add(" Hz"));
  report.Check(Text("TSC frequency between 100 MHz and 10 GHz"),
               *hz >= kLowestPlausibleHz && *hz <= kHighestPlausibleHz, Text("").AddDecimal(*hz).Add(" Hz"));
}

void CheckSharedList(Report& report) {
  const auto* head = static_cast<void* const*>(Interface(shared_values::SharedListGuid));
  if (!report.Check(Text("shared list interface installed"), head != nullptr, Text("not found"))) return;
  report.Check(Text("shared list head is empty: both links point at itself"), head[0] == head && head[1] == head,
               Text("forward ")
                   .AddHex(reinterpret_cast<UINTN>(head[0]))
                   .Add(", back ")
                   .AddHex(reinterpret_cast<UINTN>(head[1])));
}

void CheckSharedState(Report& report) {
  const auto* record = static_cast<const UINT8*>(Interface(shared_values::SharedStateGuid));
  if (!report.Check(Text("shared state interface installed"), record != nullptr, Text("not found"))) return;
  Text bytes;
  bool as_new = true;
  for (UINTN i = 0; i < sizeof kNewSharedState; ++i) {
    as_new = as_new && record[i] == kNewSharedState[i];
    bytes.AddHex(record[i]).Add(" ");
  }
  report.Check(Text("shared state record reads 00 00 01 01 00 and nineteen zero bytes"), as_new, bytes);
}

}  // namespace

void CheckTscFrequencyAgrees(Report& report, UINT64 probe_hz) {
  const auto* hz = static_cast<const UINT64*>(ConfigurationTable(shared_values::TscFrequencyGuid));
  const UINT64 published = hz != nullptr ? *hz : 0;
  report.Note(Text("TSC frequency measured by the probe on the 8254 over 50 ms: ").AddDecimal(probe_hz).Add(" Hz"));
  const UINT64 difference = published > probe_hz ? published - probe_hz : probe_hz - published;
  report.Check(
      Text("the published TSC frequency is within ")
          .AddDecimal(kTscAgreementPercent)
          .Add("% of the probe's measurement"),
      hz != nullptr && difference * 100 <= probe_hz * kTscAgreementPercent,
      Text("published ").AddDecimal(published).Add(" Hz, the probe measured ").AddDecimal(probe_hz).Add(" Hz"));
}

void CheckPublishedServices(Report& report) {
  CheckTscFrequency(report);
  CheckSharedList(report);
  CheckSharedState(report);
}

}  // namespace fwtest
