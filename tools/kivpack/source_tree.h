// The files and folders to pack, collected from the file system in a fixed order.
#pragma once

#include <string>
#include <vector>

#include "tools/kivpack/archive_writer.h"

// Adds each path (relative to `base`; folders recursively) as entries sorted by name.
bool CollectEntries(const std::string& base, const std::vector<std::string>& paths,
                    std::vector<PackEntry>& entries, std::string& error);
