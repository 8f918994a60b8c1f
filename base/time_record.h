// A file time broken down in local time; year 0 means no time.
#pragma once

#include <stdint.h>

struct TimeRecord {
    int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    int32_t fraction = 0;  // 100-ns units past the second
    int32_t weekday = 0, dayOfYear = 0;

    bool isSet() const { return year != 0; }
    void Clear() { year = 0; }
    void setFromSystemTime(uint64_t fileTime);  // UTC file time to local fields
    bool toSystemTime(uint64_t* fileTime) const;
    void setFromDosTime(uint32_t dosTime);
    uint32_t toDosTime() const;
};

bool IsLeapYear(int32_t year);
