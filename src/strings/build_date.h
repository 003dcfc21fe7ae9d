// The build date and time a firmware information region records in packed BCD, and the check
// that they name a real moment; held in an EFI_TIME, whose zone and daylight fields stay 0.
#pragma once

#include "platform/tables/runtime_services.h"

namespace pcm {

// A packed BCD byte as its two digits read; a nibble above 9 is taken as it comes.
constexpr UINT8 BcdValue(UINT8 bcd) { return static_cast<UINT8>((bcd >> 4) * 10 + (bcd & 0x0F)); }

// Year within the century, month and day, three BCD bytes: the year is 2000 plus the first.
// EFI_INVALID_PARAMETER for a null argument.
[[nodiscard]] EFI_STATUS BcdDateDecode(const UINT8* bcd, EFI_TIME* date);

// A year from 1900 to 9999, a valid day of a month 1 to 12, and a time of day.
bool DateTimeValid(const EFI_TIME& date);
// The day exists in the month of that year (February 29 in leap years only).
bool DayOfMonthValid(const EFI_TIME& date);

}  // namespace pcm
