// The files and folders to pack, collected from the file system in a fixed order.
#pragma once

#include <stdint.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tools/kivpack/create/archive_writer.h"
#include "tools/kivpack/create/exclude_patterns.h"
#include "tools/kivpack/create/source_status.h"

class SourceTree {
public:
    SourceTree(const std::string& baseFolder, const ExcludePatterns& excludePatterns)
        : base(baseFolder), excludes(excludePatterns) {}

    // Adds each path (relative to the base; folders recursively, links followed), leaving
    // out what the patterns exclude. False, with a message in `error`, when the base or a
    // path cannot be read. What cannot be packed is skipped with a warning: a dangling
    // link, a loop of links, a FIFO, a socket, a device, and a link to a folder that
    // contains it.
    bool collect(const std::vector<std::string>& paths, std::string& error);

    // The entries, each path once, in the order met; an entry's archivedName is its path
    // relative to the base with '/' between names.
    std::vector<PackEntry> entries;
    std::vector<std::string> warnings;

    // Where a relative path lies from the current folder ("" is the base).
    std::string fullPath(const std::string& relative) const;
    // The relative path of a packed file that is `file`.
    bool findFile(const SourceStatus& file, std::string& path) const;
    // The relative path of a folder whose contents are packed ("" for the base itself).
    bool findListedFolder(const SourceStatus& folder, std::string& path) const;

private:
    using Identity = std::pair<uint64_t, uint64_t>;

    bool addPath(const std::string& relative, std::string& error);
    bool addFolderContents(const std::string& relative, const SourceStatus& folder,
                           std::string& error);

    std::string base;
    const ExcludePatterns& excludes;
    std::map<Identity, std::string> files;
    std::map<Identity, std::string> listedFolders;
    std::vector<Identity> openFolders;  // the folders being listed, outermost first
};
