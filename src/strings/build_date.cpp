/*
 * Decodes packed BCD dates and checks calendar dates and times; decoding does no range check, so a
 * caller validates afterwards.
 */
#include "strings/build_date.h"

#include "platform/status.h"

namespace pcm {

namespace {

constexpr UINT16 kCentury = 2000;
constexpr UINT16 kFirstYear = 1900;
constexpr UINT16 kLastYear = 9999;
constexpr UINT8 kFebruary = 2;
// February has 29 here; DayOfMonthValid then rejects the 29th outside leap years.
constexpr UINT8 kDaysInMonth[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

bool IsLeapYear(UINT16 year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

}  // namespace

// The time fields of `date` are left untouched.
EFI_STATUS BcdDateDecode(const UINT8* bcd, EFI_TIME* date) {
  if (bcd == nullptr || date == nullptr) return EFI_INVALID_PARAMETER;
  date->Year = static_cast<UINT16>(kCentury + BcdValue(bcd[0]));
  date->Month = BcdValue(bcd[1]);
  date->Day = BcdValue(bcd[2]);
  return EFI_SUCCESS;
}

bool DayOfMonthValid(const EFI_TIME& date) {
  if (date.Month < 1 || date.Month > 12 || date.Day < 1 || date.Day > kDaysInMonth[date.Month - 1]) return false;
  return date.Month != kFebruary || date.Day <= 28 || IsLeapYear(date.Year);
}

bool DateTimeValid(const EFI_TIME& date) {
  // The cast wraps earlier years to large values: 1899 gives 65535, above 8099, so one comparison
  // checks both ends.
  return static_cast<UINT16>(date.Year - kFirstYear) <= kLastYear - kFirstYear && DayOfMonthValid(date) &&
         date.Hour <= 23 && date.Minute <= 59 && date.Second <= 59;
}

}  // namespace pcm
