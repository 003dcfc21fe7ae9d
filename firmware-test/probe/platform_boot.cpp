#include "platform_boot.h"

#include "firmware_info_strings.h"
#include "hash_service.h"
#include "hii_database.h"
#include "hob_list.h"
#include "lib/mem.h"
#include "pcd_database.h"
#include "platform/status.h"
#include "platform_services.h"
#include "platform_values.h"
#include "post_codes.h"
#include "sha256.h"
#include "tsc_measure.h"

namespace fwtest {

namespace {

using namespace platform;

constexpr UINT64 kPageBytes = 0x1000;
constexpr UINT64 kFourGiB = 1ULL << 32;

bool Installed(Report& report, const char* what, EFI_STATUS status) {
  return report.Check(Text(what), !EFI_ERROR(status), Text("status ").AddHex(status));
}

bool ExpectedWrite(const PcdCall& call) {
  return (call.space == &kDeviceInfoSpace && call.token == kSelectedPartToken) ||
         (call.space == &kBootScriptSpace && call.token == kBootScriptRecordToken);
}

void CheckPcdWrites(Report& report) {
  report.Note(Text("the driver made ").AddDecimal(PcdCallCount() + PcdCallsLost()).Add(" PCD calls"));
  bool only_expected = true;
  for (UINTN i = 0; i < PcdCallCount(); ++i) {
    const PcdCall& call = PcdCallAt(i);
    if (call.member != PcdMember::Set32 && call.member != PcdMember::Set64) continue;
    Text write("PCD write: ");
    if (call.space == nullptr) {
      write.Add("a space the database lacks");
    } else {
      write.AddGuid(*call.space);
    }
    report.Note(write.Add(" token ").AddHex(call.token).Add(" = ").AddHex(call.value));
    only_expected = only_expected && ExpectedWrite(call);
  }
  report.Check(Text("the driver wrote the PCD only where it records the flash part and the boot script record"),
               only_expected && PcdCallsLost() == 0,
               Text(only_expected ? "more calls than the log holds" : "other writes"));

  // A zeroed page below 4 GiB, published for the modules that append to the script.
  const UINT64 record = PcdValue(kBootScriptSpace, kBootScriptRecordToken);
  const UINT8 zero[kBootScriptRecordBytes] = {};
  report.Check(Text("the boot script record's address written to the PCD: a zeroed page below 4 GiB"),
               record != 0 && record % kPageBytes == 0 && record < kFourGiB &&
                   pcm::MemCompare(reinterpret_cast<const void*>(record), zero, sizeof zero) == 0,
               Text("address ").AddHex(record));
  report.Check(Text("the PCD answered every call of the driver: no token, space or member it lacks"),
               PcdFaultCount() == 0, Text("").AddDecimal(PcdFaultCount()).Add(" faults, first: ").Add(PcdFirstFault()));
}

// Without a controller there is no BIOS region to map, and nothing to publish of it.
void CheckNoBiosMapping(Report& report) {
  report.Check(Text("without an SPI controller no BIOS mapping is written to the PCD"),
               !PcdLogged(PcdMember::Set32, kBiosMappingSpace, kBiosMappedBaseToken),
               Text("written: ").AddHex(PcdValue(kBiosMappingSpace, kBiosMappedBaseToken)));
}

}  // namespace

void InstallPlatform(Report& report) {
  Installed(report, "HOB list installed as a configuration table, hand-off table first", InstallHobList());
  Installed(report, "PCD protocol installed with the platform's tokens", InstallPcdDatabase());
  // A wrong digest would make the driver refuse sound regions: no hash protocol is better.
  if (CheckSha256(report)) Installed(report, "SHA-256 hash protocol installed", InstallHashService());
  Installed(report, "the platform's HII database and string protocol in place of the firmware's", InstallHiiDatabase());
  CheckFlashLayout(report);
}

PlatformBefore PreparePlatformHardware() {
  PresetPostCodeCmos();
  return {TakeSpiControllerSnapshot(), TakeFlashSnapshot()};
}

void CheckPlatformAfterStart(Report& report, const LoadedDriver& driver, const PlatformBefore& before) {
  CheckPublishedServices(report);
  CheckTscFrequencyAgrees(report, MeasureTscHz());
  CheckSpiControllerUntouched(report, before.spi_controller);
  CheckNoBiosMapping(report);
  CheckRegionsVerified(report);
  CheckFlashIdentification(report, before.flash);
  CheckPostCodes(report);
  CheckFirmwareInfoStrings(report, driver);
  CheckPcdWrites(report);
}

}  // namespace fwtest
