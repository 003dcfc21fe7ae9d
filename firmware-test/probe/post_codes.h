// The driver's post codes, read back from where the RTC's CMOS keeps the last one: index 0x73
// behind ports 0x70/0x71. The driver reports 0x41 before every probe of an SPI part.
#pragma once

#include "report.h"

namespace fwtest {

// Before the driver starts: a value at 0x73 that no post code of the driver has.
void PresetPostCodeCmos();
void CheckPostCodes(Report& report);

}  // namespace fwtest
