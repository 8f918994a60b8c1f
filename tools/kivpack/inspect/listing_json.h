// `kivpack list --json`: the listing as one JSON document, for scripts.
#pragma once

#include <string>

#include "tools/kivpack/inspect/archive_listing.h"

// The text as a JSON string with its quotation marks: '"', '\' and control characters
// escaped, bytes that are not UTF-8 replaced by U+FFFD.
std::string jsonString(const std::string& utf8);

// {"archive", "offset", "solid", "comment" (null without one), "entries": [{"name",
// "size", "packed", "time" (as stored, no zone; null without one), "attributes",
// "method" (null when unknown), "crc", "directory"}], "totals": {"files", "folders",
// "size", "packed", "ratio" (percent; null for nothing to pack)}}, with a line feed.
std::string listingJson(const ArchiveListing& listing, const std::string& archiveName);
