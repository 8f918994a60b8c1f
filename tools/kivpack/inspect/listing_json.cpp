// Writing the listing as JSON.
#include "tools/kivpack/inspect/listing_json.h"

#include <stdio.h>

#include "tools/kivpack/inspect/list_table.h"
#include "tools/kivpack/support/code_page_text.h"

namespace {

std::string Number(uint64_t n) { return std::to_string(n); }

// The length of the well-formed UTF-8 sequence at `i`, 0 for a byte that starts none.
size_t SequenceLength(const std::string& s, size_t i) {
    std::u16string unused;
    for (size_t length = 2; length <= 4 && i + length <= s.size(); length++) {
        if (Utf16FromUtf8(s.substr(i, length), unused)) return length;
    }
    return 0;
}

}  // namespace

std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (size_t i = 0; i < text.size(); i++) {
        const uint8_t c = static_cast<uint8_t>(text[i]);
        if (c >= 0x80) {
            const size_t length = SequenceLength(text, i);
            if (length == 0) {
                out += "\xEF\xBF\xBD";
            } else {
                out += text.substr(i, length);
                i += length - 1;
            }
            continue;
        }
        if (const char* escape = shortEscape(static_cast<char>(c))) {
            out += escape;
        } else if (c < 0x20 || c == 0x7F) {
            char escaped[8];
            snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out + "\"";
}

std::string ListingJson(const ArchiveListing& listing, const std::string& archiveName) {
    std::string out = "{\n";
    out += "  \"archive\": " + JsonString(archiveName) + ",\n";
    out += "  \"offset\": " + Number(listing.sfxOffset) + ",\n";
    out += std::string("  \"solid\": ") + (listing.solid ? "true" : "false") + ",\n";
    out += "  \"comment\": " + (listing.hasComment ? JsonString(listing.comment) : "null") + ",\n";
    out += "  \"entries\": [";
    const char* separator = "\n";
    for (const ListedEntry& e : listing.entries) {
        out += separator;
        separator = ",\n";
        out += "    {\"name\": " + JsonString(e.name);
        out += ", \"size\": " + Number(e.size);
        out += ", \"packed\": " + Number(e.packed);
        out += ", \"time\": ";
        out += e.modified.isSet() ? "\"" + TimeText(e.modified, 'T') + "\"" : "null";
        out += ", \"attributes\": " + Number(e.attributes);
        out +=
            ", \"method\": " + (e.method >= 0 ? Number(static_cast<uint64_t>(e.method)) : "null");
        out += ", \"crc\": " + Number(e.crc);
        out += std::string(", \"directory\": ") + (e.directory ? "true" : "false") + "}";
    }
    out += listing.entries.empty() ? "],\n" : "\n  ],\n";
    const ListTotals t = listing.totals();
    const int64_t ratio = RatioPercent(t.size, t.packed);
    out += "  \"totals\": {\"files\": " + Number(t.files) + ", \"folders\": " + Number(t.folders) +
           ", \"size\": " + Number(t.size) + ", \"packed\": " + Number(t.packed) +
           ", \"ratio\": " + (ratio < 0 ? "null" : Number(static_cast<uint64_t>(ratio))) + "}\n";
    return out + "}\n";
}
