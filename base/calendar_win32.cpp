// File times and the local calendar, as the system converts them.
#include "base/os_win32_internal.h"

using namespace os::win32_internal;

namespace os {

bool FileTimeToLocalCalendar(uint64_t fileTime, CalendarTime* local, uint64_t* localFileTime) {
    const FILETIME utc = ToFileTime(fileTime);
    FILETIME lft;
    SYSTEMTIME st;
    // The system applies its own time-zone rules; when either call fails, local is not written.
    if (!FileTimeToLocalFileTime(&utc, &lft) || !FileTimeToSystemTime(&lft, &st)) return false;
    local->year = st.wYear;
    local->month = st.wMonth;
    local->day = st.wDay;
    local->hour = st.wHour;
    local->minute = st.wMinute;
    local->second = st.wSecond;
    local->milliseconds = st.wMilliseconds;
    local->weekday = st.wDayOfWeek;
    // A null localFileTime skips that output.
    if (localFileTime) *localFileTime = FromFileTime(lft);
    return true;
}

bool LocalCalendarToFileTime(const CalendarTime& local, uint64_t* localFileTime) {
    // local.weekday is not copied; the system conversion does not need the day of the week.
    SYSTEMTIME st = {};
    st.wYear = static_cast<WORD>(local.year);
    st.wMonth = static_cast<WORD>(local.month);
    st.wDay = static_cast<WORD>(local.day);
    st.wHour = static_cast<WORD>(local.hour);
    st.wMinute = static_cast<WORD>(local.minute);
    st.wSecond = static_cast<WORD>(local.second);
    st.wMilliseconds = static_cast<WORD>(local.milliseconds);
    FILETIME ft;
    // The system refuses out-of-range fields, such as month 13, so no range check is made here.
    if (!SystemTimeToFileTime(&st, &ft)) return false;
    *localFileTime = FromFileTime(ft);
    return true;
}

bool LocalFileTimeToFileTime(uint64_t localFileTime, uint64_t* fileTime) {
    const FILETIME lft = ToFileTime(localFileTime);
    FILETIME utc;
    // The system's time-zone rules make this the inverse of FileTimeToLocalFileTime.
    if (!::LocalFileTimeToFileTime(&lft, &utc)) return false;
    *fileTime = FromFileTime(utc);
    return true;
}

}  // namespace os
