// Conversions between local broken-down times, system file times and MS-DOS times.
#include "base/time_record.h"

#include "base/os.h"

// Gregorian rule: a year divisible by 4 is a leap year unless it is divisible by 100 and not by
// 400.
bool IsLeapYear(int32_t y) { return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0); }

void TimeRecord::setFromSystemTime(uint64_t fileTime) {
    os::CalendarTime local;
    uint64_t localFileTime;
    // When the conversion fails, the record is cleared to year 0, so isSet reports no time.
    if (!os::FileTimeToLocalCalendar(fileTime, &local, &localFileTime)) {
        Clear();
        return;
    }
    year = local.year;
    month = local.month;
    day = local.day;
    hour = local.hour;
    minute = local.minute;
    second = local.second;
    weekday = local.weekday;
    static const int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // dayOfYear counts from 0. For 1 March in a leap year it is 0 + 31 + 28 + 1 = 60. The `m <=
    // 12` bound keeps the table index in range when month is out of range.
    dayOfYear = day - 1;
    for (int m = 1; m < month && m <= 12; m++) dayOfYear += kMonthDays[m - 1];
    if (month > 2 && IsLeapYear(year)) dayOfYear++;
    // fraction is the local file time minus the same time with milliseconds zeroed, which gives
    // the sub-second part in 100-ns units; it is 0 when that second conversion fails.
    os::CalendarTime whole = local;
    whole.milliseconds = 0;
    uint64_t wholeFileTime;
    fraction = os::LocalCalendarToFileTime(whole, &wholeFileTime)
                   ? static_cast<int32_t>(localFileTime - wholeFileTime)
                   : 0;
}

bool TimeRecord::toSystemTime(uint64_t* fileTime) const {
    os::CalendarTime local = {year, month, day, hour, minute, second, 0, 0};
    uint64_t localFileTime;
    if (!os::LocalCalendarToFileTime(local, &localFileTime)) return false;
    // This adds back the sub-second part that setFromSystemTime split off, because the calendar
    // conversion above works in whole seconds.
    localFileTime += static_cast<uint32_t>(fraction);
    return os::LocalFileTimeToFileTime(localFileTime, fileTime);
}

void TimeRecord::setFromDosTime(uint32_t v) {
    // DOS times keep seconds halved in the low 5 bits, so 15 there gives second 30. Minutes take 6
    // bits, hours and days 5, months 4, and years from 1980 the top 7.
    second = static_cast<int32_t>(v & 0x1F) * 2;
    minute = static_cast<int32_t>((v >> 5) & 0x3F);
    hour = static_cast<int32_t>((v >> 11) & 0x1F);
    day = static_cast<int32_t>((v >> 16) & 0x1F);
    month = static_cast<int32_t>((v >> 21) & 0x0F);
    year = static_cast<int32_t>(v >> 25) + 1980;
    fraction = 0;
}

uint32_t TimeRecord::toDosTime() const {
    // second / 2 drops an odd second, so a round trip through a DOS time rounds the seconds down
    // to an even number.
    return static_cast<uint32_t>(second / 2) | static_cast<uint32_t>(minute) << 5 |
           static_cast<uint32_t>(hour) << 11 | static_cast<uint32_t>(day) << 16 |
           static_cast<uint32_t>(month) << 21 | static_cast<uint32_t>(year - 1980) << 25;
}
