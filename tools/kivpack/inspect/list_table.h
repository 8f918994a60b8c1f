// The columns of `kivpack list`: size, packed size, ratio, date and time, attributes,
// method, CRC and name, a header line above them and the totals below.
#pragma once

#include <stdint.h>

#include <string>

#include "tools/kivpack/inspect/archive_listing.h"

// Each returns one line without its line feed.
std::string listHeaderLine();
std::string listRuleLine();
std::string listEntryLine(const ListedEntry& entry);
std::string listTotalsLine(const ListTotals& totals);

// The packed size in percent of the size, rounded: "31%"; "-" for nothing to pack.
std::string ratioText(uint64_t size, uint64_t packed);
// The packed size in percent of the size, rounded; -1 when the size is 0.
int64_t ratioPercent(uint64_t size, uint64_t packed);
// The attributes as five letters, '.' for one not set: D folder, R read-only, H hidden,
// S system, A archive.
std::string attributeText(uint32_t attributes);
// "2023-11-14 23:13:20" (the separator given), or "-" when no time is stored.
std::string timeText(const TimeRecord& time, char separator);
