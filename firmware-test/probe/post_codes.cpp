#include "post_codes.h"

#include "platform_values.h"
#include "port_io.h"
#include "system_flash.h"

namespace fwtest {

namespace {

using namespace platform;

constexpr UINT8 kNoPostCode = 0x00;

UINT8 ReadCmos(UINT8 index) {
  // Nothing may move the index between the two accesses.
  InterruptsOff interrupts_off;
  PortOut8(kCmosIndexPort, index);
  return PortIn8(kCmosDataPort);
}

void WriteCmos(UINT8 index, UINT8 value) {
  InterruptsOff interrupts_off;
  PortOut8(kCmosIndexPort, index);
  PortOut8(kCmosDataPort, value);
}

}  // namespace

void PresetPostCodeCmos() { WriteCmos(kPostCodeCmosIndex, kNoPostCode); }

void CheckPostCodes(Report& report) {
  UINTN spi_probes = 0;
  for (const FlashCandidate* candidate : kFlashCandidates)
    if (candidate->info.bytes[0] == kSpiPart && CandidateProbed(*candidate)) ++spi_probes;
  const UINT8 last = ReadCmos(kPostCodeCmosIndex);
  report.Note(Text("SPI parts probed: ").AddDecimal(spi_probes));
  // The SPI part comes first among the candidates, so at least its probe reports.
  report.Check(Text("the post code 0x41 of the SPI probes found in CMOS 0x73"),
               spi_probes > 0 && last == kSpiProbePostCode, Text("CMOS 0x73 holds ").AddHex(last));
}

}  // namespace fwtest
