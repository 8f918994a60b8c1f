// Formatting the lines of the listing.
#include "tools/kivpack/inspect/list_table.h"

#include <stdio.h>

namespace {
// Sizes up to 999,999,999,999 keep the columns aligned; longer ones push them right.
const char kRowFormat[] = "%12s %12s %5s %-19s %-5s %-6s %-8s %s";
}  // namespace

// Rounds half up by adding 0.5 before truncating: size 3 and packed 2 give 66.67 + 0.5, which is
// 67. A packed size above the size gives more than 100, so 10 and 15 give 150.
int64_t ratioPercent(uint64_t size, uint64_t packed) {
    if (size == 0) return -1;
    return static_cast<int64_t>(static_cast<double>(packed) * 100 / static_cast<double>(size) +
                                0.5);
}

std::string ratioText(uint64_t size, uint64_t packed) {
    const int64_t percent = ratioPercent(size, packed);
    if (percent < 0) return "-";
    return std::to_string(percent) + "%";
}

// Letters always come in the order D R H S A, whatever the bit values, with '.' for each one that
// is clear: 0x21 gives ".R..A".
std::string attributeText(uint32_t attributes) {
    const struct {
        uint32_t bit;
        char letter;
    } kLetters[] = {{0x10, 'D'}, {0x01, 'R'}, {0x02, 'H'}, {0x04, 'S'}, {0x20, 'A'}};
    std::string out;
    for (const auto& l : kLetters) out.push_back((attributes & l.bit) ? l.letter : '.');
    return out;
}

// The separator is ' ' for the table and 'T' for the JSON.
std::string timeText(const TimeRecord& t, char separator) {
    if (!t.isSet()) return "-";
    char text[48];
    snprintf(text, sizeof text, "%04d-%02d-%02d%c%02d:%02d:%02d", t.year, t.month, t.day, separator,
             t.hour, t.minute, t.second);
    return text;
}

// The header and rule lines use kRowFormat with the same widths as the entry lines, so the columns
// line up; "Date       Time" is padded to 19, the width of a date and time.
std::string listHeaderLine() {
    char line[160];
    snprintf(line, sizeof line, kRowFormat, "Size", "Packed", "Ratio", "Date       Time", "Attr",
             "Method", "CRC", "Name");
    return line;
}

std::string listRuleLine() {
    char line[160];
    snprintf(line, sizeof line, kRowFormat, "------------", "------------", "-----",
             "-------------------", "-----", "------", "--------", "----");
    return line;
}

// The name goes into kRowFormat as "" and is appended afterwards, so the 256-byte buffer never
// cuts a long name; the formatted part ends with the space after the CRC column.
std::string listEntryLine(const ListedEntry& e) {
    char size[24], packed[24], method[16], crc[16];
    snprintf(size, sizeof size, "%llu", static_cast<unsigned long long>(e.size));
    snprintf(packed, sizeof packed, "%llu", static_cast<unsigned long long>(e.packed));
    if (e.method >= 0) {
        snprintf(method, sizeof method, "m%d", e.method);
    } else {
        snprintf(method, sizeof method, "?");
    }
    snprintf(crc, sizeof crc, "%08x", e.crc);
    // A folder shows "-" for its ratio, whatever its sizes are.
    const std::string ratio = e.directory ? "-" : ratioText(e.size, e.packed);
    const std::string time = timeText(e.modified, ' ');
    const std::string attributes = attributeText(e.attributes);
    char line[256];
    snprintf(line, sizeof line, kRowFormat, size, packed, ratio.c_str(), time.c_str(),
             attributes.c_str(), method, crc, "");
    return line + e.name;
}

// The counts go in the name column. The ratio covers all entries, folders included, so 1000 bytes
// packed to 250 shows 25%.
std::string listTotalsLine(const ListTotals& t) {
    char size[24], packed[24], count[64];
    snprintf(size, sizeof size, "%llu", static_cast<unsigned long long>(t.size));
    snprintf(packed, sizeof packed, "%llu", static_cast<unsigned long long>(t.packed));
    snprintf(count, sizeof count, "%llu file%s, %llu folder%s",
             static_cast<unsigned long long>(t.files), t.files == 1 ? "" : "s",
             static_cast<unsigned long long>(t.folders), t.folders == 1 ? "" : "s");
    const std::string ratio = ratioText(t.size, t.packed);
    char line[256];
    // The empty strings leave the date, attribute, method and CRC columns as blank padding.
    snprintf(line, sizeof line, kRowFormat, size, packed, ratio.c_str(), "", "", "", "", count);
    return line;
}
