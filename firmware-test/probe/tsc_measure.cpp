#include "tsc_measure.h"

#include "port_io.h"
#include "shared_values.h"

namespace fwtest {

namespace {

namespace sv = shared_values;

constexpr UINT16 kSystemControlPort = sv::SystemControlPort.port;
constexpr UINT16 kTimerModePort = sv::Timer8254Command.port;
constexpr UINT16 kChannel2Port = sv::Timer8254Channel2.port;
constexpr UINT8 kChannel2Gate = sv::SystemControlTimer2Gate;
constexpr UINT8 kSpeakerData = sv::SystemControlSpeakerData;
constexpr UINT8 kChannel2Output = sv::SystemControlTimer2Output;
// Channel 2, low byte then high byte, mode 0 (output rises at terminal count), binary.
constexpr UINT8 kChannel2OneShot = sv::Timer8254Channel2Mode0;
constexpr UINT64 kTimerHz = 1193182;
constexpr UINT16 kWindowCount = 59659;  // 50 ms

}  // namespace

UINT64 MeasureTscHz() {
  // No interrupt handler may stretch the time between the count running out and its reading.
  InterruptsOff interrupts_off;
  const UINT8 control = PortIn8(kSystemControlPort);
  PortOut8(kSystemControlPort, static_cast<UINT8>((control & ~kSpeakerData) | kChannel2Gate));
  PortOut8(kTimerModePort, kChannel2OneShot);
  PortOut8(kChannel2Port, static_cast<UINT8>(kWindowCount));
  PortOut8(kChannel2Port, static_cast<UINT8>(kWindowCount >> 8));
  const UINT64 start = ReadTimeStampCounter();
  while ((PortIn8(kSystemControlPort) & kChannel2Output) == 0) {
  }
  const UINT64 end = ReadTimeStampCounter();
  PortOut8(kSystemControlPort, control);
  return (end - start) * kTimerHz / kWindowCount;
}

}  // namespace fwtest
