// Writing the listing as JSON.
#include "tools/kivpack/inspect/listing_json.h"

#include <stdio.h>

#include "tools/kivpack/inspect/list_table.h"
#include "tools/kivpack/support/code_page_text.h"

namespace {

// Numbers are written as plain decimal integers, with no quotes and no exponent.
std::string jsonNumber(uint64_t n) { return std::to_string(n); }

// The length of the well-formed UTF-8 sequence at `i`, 0 for a byte that starts none.
size_t sequenceLength(const std::string& s, size_t i) {
    std::u16string unused;
    // Tries lengths 2, 3 and 4 and keeps the first that utf16FromUtf8 accepts whole, never reading
    // past the end; a lead byte too near the end gives 0.
    for (size_t length = 2; length <= 4 && i + length <= s.size(); length++) {
        if (utf16FromUtf8(s.substr(i, length), unused)) return length;
    }
    return 0;
}

}  // namespace

// Bytes below 0x80 are escaped or copied one at a time. From 0x80 up, a whole UTF-8 sequence is
// copied, or a single bad byte becomes U+FFFD and the next byte is tried on its own. So "\xC3\xA9"
// is copied as it is, while a lone "\xC3" becomes U+FFFD.
std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (size_t i = 0; i < text.size(); i++) {
        const uint8_t c = static_cast<uint8_t>(text[i]);
        if (c >= 0x80) {
            const size_t length = sequenceLength(text, i);
            if (length == 0) {
                out += "\xEF\xBF\xBD";
            } else {
                out += text.substr(i, length);
                // Skips the rest of the sequence; the loop's i++ steps over its last byte.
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

// Builds the document by hand, with two-space indentation and one entry per line. The separator
// changes from a bare line feed to a comma and line feed after the first entry, so no trailing
// comma is written.
std::string listingJson(const ArchiveListing& listing, const std::string& archiveName) {
    std::string out = "{\n";
    out += "  \"archive\": " + jsonString(archiveName) + ",\n";
    out += "  \"offset\": " + jsonNumber(listing.sfxOffset) + ",\n";
    out += std::string("  \"solid\": ") + (listing.solid ? "true" : "false") + ",\n";
    out += "  \"comment\": " + (listing.hasComment ? jsonString(listing.comment) : "null") + ",\n";
    out += "  \"entries\": [";
    const char* separator = "\n";
    for (const ListedEntry& e : listing.entries) {
        out += separator;
        separator = ",\n";
        out += "    {\"name\": " + jsonString(e.name);
        out += ", \"size\": " + jsonNumber(e.size);
        out += ", \"packed\": " + jsonNumber(e.packed);
        out += ", \"time\": ";
        out += e.modified.isSet() ? "\"" + timeText(e.modified, 'T') + "\"" : "null";
        out += ", \"attributes\": " + jsonNumber(e.attributes);
        out += ", \"method\": " +
               (e.method >= 0 ? jsonNumber(static_cast<uint64_t>(e.method)) : "null");
        out += ", \"crc\": " + jsonNumber(e.crc);
        out += std::string(", \"directory\": ") + (e.directory ? "true" : "false") + "}";
    }
    // An empty list closes on the same line, which gives "entries": [].
    out += listing.entries.empty() ? "],\n" : "\n  ],\n";
    const ListTotals t = listing.totals();
    // The ratio is null when the total size is 0, as for an archive of only empty folders.
    const int64_t ratio = ratioPercent(t.size, t.packed);
    out += "  \"totals\": {\"files\": " + jsonNumber(t.files) +
           ", \"folders\": " + jsonNumber(t.folders) + ", \"size\": " + jsonNumber(t.size) +
           ", \"packed\": " + jsonNumber(t.packed) +
           ", \"ratio\": " + (ratio < 0 ? "null" : jsonNumber(static_cast<uint64_t>(ratio))) +
           "}\n";
    return out + "}\n";
}
