/*
 * Collects the files and folders to pack as PackEntry records. CollectEntries checks each
 * requested path and hands it to AddPath, which stats it and recurses into folders through
 * ListFolder. The result is then stable-sorted by archived name and stripped of repeated names.
 * Each entry keeps two names: the path to read (base joined with "/") and the name to store (the
 * relative path with backslashes). Because stat follows symbolic links, a link is packed as its
 * target. Any path that cannot be read, or that is neither a folder nor a regular file, stops the
 * whole collection with an error.
 */
#include "tools/kivpack/source_tree.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

namespace {

// The Unix epoch counted in 100-nanosecond ticks since 1601, which is 11644473600 seconds times
// 10000000.
constexpr uint64_t kUnixEpochAsFileTime = 116444736000000000ULL;

// Returns the modification time in 100-nanosecond ticks since 1601. For example, tv_sec 1 and
// tv_nsec 500 give the epoch constant plus 10000000 plus 5. When st_mtime is not a macro, only
// whole seconds are used.
uint64_t ModifiedOf(const struct stat& st) {
#ifdef st_mtime  // st_mtim with nanoseconds
    return kUnixEpochAsFileTime + static_cast<uint64_t>(st.st_mtim.tv_sec) * 10000000ULL +
           static_cast<uint64_t>(st.st_mtim.tv_nsec) / 100;
#else
    return kUnixEpochAsFileTime + static_cast<uint64_t>(st.st_mtime) * 10000000ULL;
#endif
}

// The names in a folder, sorted, without "." and "..".
bool ListFolder(const std::string& folder, std::vector<std::string>& names, std::string& error) {
    // Appends to `names` without clearing it, so every caller passes a fresh vector. A folder that
    // cannot be opened fails with the folder's path in `error`.
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) {
        error = "cannot read the folder " + folder;
        return false;
    }
    while (struct dirent* e = readdir(dir)) {
        const std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(n);
    }
    closedir(dir);
    // Sorting by bytes makes the walk independent of the order readdir returns.
    std::sort(names.begin(), names.end());
    return true;
}

// Adds one path and, for a folder, everything under it. The first failure stops the walk and
// leaves the error in `error`, with entries already pushed still in `out`.
bool AddPath(const std::string& base, const std::string& relative, std::vector<PackEntry>& out,
             std::string& error) {
    // An empty base means the current folder, so the relative path is used unchanged.
    const std::string full = base.empty() ? relative : base + "/" + relative;
    struct stat st;
    if (stat(full.c_str(), &st) != 0) {
        error = "cannot read " + full;
        return false;
    }
    PackEntry entry;
    entry.sourcePath = full;
    entry.archivedName = relative;
    // Only the stored name gets backslashes; sourcePath keeps "/" for the file system.
    std::replace(entry.archivedName.begin(), entry.archivedName.end(), '/', '\\');
    entry.modified = ModifiedOf(st);
    // Read-only only when nobody has the write bit: mode 0444 gives true, 0644 gives false.
    entry.readOnly = (st.st_mode & 0222) == 0;
    if (S_ISDIR(st.st_mode)) {
        entry.isDirectory = true;
        // The folder entry is pushed before its contents are walked.
        out.push_back(entry);
        std::vector<std::string> names;
        if (!ListFolder(full, names, error)) return false;
        for (const std::string& n : names) {
            // Children are joined with "/" and turned into backslashes only inside their own
            // entry.
            if (!AddPath(base, relative + "/" + n, out, error)) return false;
        }
        return true;
    }
    // FIFOs, sockets and devices fail here instead of being packed.
    if (!S_ISREG(st.st_mode)) {
        error = "not a regular file: " + full;
        return false;
    }
    entry.size = static_cast<uint64_t>(st.st_size);
    out.push_back(entry);
    return true;
}

}  // namespace

bool CollectEntries(const std::string& base, const std::vector<std::string>& paths,
                    std::vector<PackEntry>& entries, std::string& error) {
    for (std::string p : paths) {
        while (p.size() > 1 && p.back() == '/') p.pop_back();
        if (p.empty() || p[0] == '/' || p == ".." || p.rfind("../", 0) == 0 ||
            p.find("/../") != std::string::npos) {
            error = "paths must be relative and inside the folder of -C: " + p;
            return false;
        }
        // "." adds each name inside base as its own top-level entry, without an entry for base
        // itself.
        if (p == ".") {
            // The folder's contents, not the folder itself.
            std::vector<std::string> names;
            if (!ListFolder(base.empty() ? "." : base, names, error)) return false;
            for (const std::string& n : names) {
                if (!AddPath(base, n, entries, error)) return false;
            }
            continue;
        }
        if (!AddPath(base, p, entries, error)) return false;
    }
    // Sorted by archived name, each name once, so the same inputs give the same bytes.
    std::stable_sort(entries.begin(), entries.end(), [](const PackEntry& a, const PackEntry& b) {
        return a.archivedName < b.archivedName;
    });
    // After sorting, equal names are adjacent, so unique keeps the first of each. For example,
    // giving both "a" and "a/b" collects a\b twice and stores it once.
    entries.erase(std::unique(entries.begin(), entries.end(),
                              [](const PackEntry& a, const PackEntry& b) {
                                  return a.archivedName == b.archivedName;
                              }),
                  entries.end());
    return true;
}
