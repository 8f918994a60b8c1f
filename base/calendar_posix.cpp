// File times and the local calendar through the C library.
#include <time.h>

#include "base/os.h"
#include "base/os_posix_internal.h"

using namespace os::posix_internal;

namespace {

// Outside the anonymous helpers, file times count 100 ns units since 1601 and timespecs count from
// 1970, so every conversion below shifts by this constant.
constexpr uint64_t kUnixEpochAsFileTime = 116444736000000000ULL;  // 1970-01-01 in 100 ns since 1601

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t daysFromCivil(int64_t y, int64_t m, int64_t d) {
    // Counts years from March, so January and February belong to the previous year and a leap day
    // falls at the end of the counted year.
    y -= m <= 2;
    // Floors the division for negative years, so each era of 400 years, 146097 days, starts at a
    // multiple of 400.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    // Day of the year counted from March 1, so March gives 0 and January gives (153 * 10 + 2) / 5
    // = 306.
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 1970-01-01: y = 1969, era = 4, yoe = 369, doy = 306, doe = 135080, and 4 * 146097 +
    // 135080 - 719468 = 0.
    return era * 146097 + doe - 719468;
}

}  // namespace

namespace os::posix_internal {

uint64_t FileTimeFromTimespec(const struct timespec& ts) {
    // A negative tv_sec (before 1970) wraps in the unsigned cast, but the wrap cancels in the sum,
    // so the result is still right for any time from 1601 on.
    return kUnixEpochAsFileTime + static_cast<uint64_t>(ts.tv_sec) * 10000000ULL +
           static_cast<uint64_t>(ts.tv_nsec) / 100;
}

struct timespec TimespecFromFileTime(uint64_t t) {
    struct timespec ts;
    // Read as signed, so times before 1970 give negative units.
    const int64_t units = static_cast<int64_t>(t - kUnixEpochAsFileTime);
    int64_t sec = units / 10000000;
    int64_t rest = units % 10000000;
    // Division truncates toward zero, so a negative remainder is moved into range; units = -1
    // gives sec = -1 and tv_nsec = 999999900.
    if (rest < 0) {
        rest += 10000000;
        sec -= 1;
    }
    ts.tv_sec = static_cast<time_t>(sec);
    ts.tv_nsec = static_cast<long>(rest * 100);
    return ts;
}

}  // namespace os::posix_internal

namespace os {

// Local time with the offset in force now, not the one at the converted moment: the
// rule the Windows side follows, so that both sides read and write the same archive times.
int64_t currentUtcOffsetSeconds() {
    const time_t now = time(nullptr);
    struct tm tm;
    // Without a local time the offset is 0, so local times equal UTC.
    if (localtime_r(&now, &tm) == nullptr) return 0;
    // Seconds east of UTC, daylight saving included, as it is now.
    return tm.tm_gmtoff;
}

bool FileTimeToLocalCalendar(uint64_t fileTime, CalendarTime* local, uint64_t* localFileTime) {
    // Shifting the UTC time by the offset and then reading it with gmtime_r gives the local wall
    // clock; an offset of +3600 adds 36000000000 units.
    const uint64_t shifted =
        fileTime + static_cast<uint64_t>(currentUtcOffsetSeconds() * 10000000LL);
    const struct timespec ts = TimespecFromFileTime(shifted);
    struct tm tm;
    if (gmtime_r(&ts.tv_sec, &tm) == nullptr) return false;
    local->year = tm.tm_year + 1900;
    local->month = tm.tm_mon + 1;
    local->day = tm.tm_mday;
    local->hour = tm.tm_hour;
    local->minute = tm.tm_min;
    local->second = tm.tm_sec;
    local->milliseconds = static_cast<int32_t>(ts.tv_nsec / 1000000);
    local->weekday = tm.tm_wday;
    // A null localFileTime skips that output.
    if (localFileTime) *localFileTime = shifted;
    return true;
}

bool LocalCalendarToFileTime(const CalendarTime& local, uint64_t* localFileTime) {
    // 1601 is the first year a file time can hold, so earlier years are refused.
    if (local.month < 1 || local.month > 12 || local.day < 1 || local.day > 31 || local.hour > 23 ||
        local.minute > 59 || local.second > 59 || local.year < 1601) {
        return false;
    }
    const int64_t days = daysFromCivil(local.year, local.month, local.day);
    // Seconds from 1970 of the local wall clock, with no time-zone shift; LocalFileTimeToFileTime
    // applies it.
    const int64_t seconds = days * 86400 + local.hour * 3600 + local.minute * 60 + local.second;
    *localFileTime = kUnixEpochAsFileTime + static_cast<uint64_t>(seconds * 10000000LL) +
                     static_cast<uint64_t>(local.milliseconds) * 10000ULL;
    return true;
}

bool LocalFileTimeToFileTime(uint64_t localFileTime, uint64_t* fileTime) {
    *fileTime = localFileTime - static_cast<uint64_t>(currentUtcOffsetSeconds() * 10000000LL);
    return true;
}

}  // namespace os
