/*
 * Walks the given paths below the base depth first, following links, and records a PackEntry for
 * each file and folder. collect checks the base and each path, and addPath sorts out one entry and
 * recurses through addFolderContents. A stack of open folder identities catches links back into an
 * ancestor. Identities of packed files and listed folders are kept so that findFile and
 * findListedFolder can answer later.
 */
#include "tools/kivpack/create/source_tree.h"

#include <dirent.h>
#include <errno.h>
#include <string.h>

#include <algorithm>
#include <set>

namespace {

// The names in a folder, sorted, without "." and "..".
bool listFolder(const std::string& folder, std::vector<std::string>& names, std::string& error) {
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) {
        error = "cannot read the folder " + folder + ": " + strerror(errno);
        return false;
    }
    // readdir returns null both at the end and on failure, so errno is cleared first and read
    // right after the loop to tell the two apart.
    errno = 0;
    while (struct dirent* e = readdir(dir)) {
        const std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(n);
    }
    const int readError = errno;
    closedir(dir);
    if (readError != 0) {
        error = "cannot read the folder " + folder + ": " + strerror(readError);
        return false;
    }
    // A byte-order sort makes the entry order the same whatever order the file system lists names
    // in.
    std::sort(names.begin(), names.end());
    return true;
}

}  // namespace

std::string SourceTree::fullPath(const std::string& relative) const {
    if (relative.empty()) return base.empty() ? "." : base;
    return base.empty() ? relative : base + "/" + relative;
}

bool SourceTree::addFolderContents(const std::string& relative, const SourceStatus& folder,
                                   std::string& error) {
    const Identity id(folder.device, folder.inode);
    const std::string full = fullPath(relative);
    std::vector<std::string> names;
    if (!listFolder(full, names, error)) return false;
    // The folder is recorded only once it has been listed. It stays on openFolders while its names
    // are added, so a descendant with the same identity is seen as a loop.
    listedFolders.emplace(id, relative);
    openFolders.push_back(id);
    for (const std::string& n : names) {
        if (!addPath(relative.empty() ? n : relative + "/" + n, error)) return false;
    }
    openFolders.pop_back();
    return true;
}

bool SourceTree::addPath(const std::string& relative, std::string& error) {
    const std::string full = fullPath(relative);
    const SourceStatus st = readSourceStatus(full);
    using Kind = SourceStatus::Kind;
    const bool isFolder = st.kind == Kind::Folder;
    // Exclusion is checked before the kind, so an excluded path that cannot be read gives neither
    // an error nor a warning.
    if (excludes.excludes(relative, isFolder)) return true;
    switch (st.kind) {
        case Kind::Failed:
            error = "cannot read " + full + ": " + strerror(st.error);
            return false;
        case Kind::DanglingLink:
            warnings.push_back(full + ": a dangling link, skipped");
            return true;
        case Kind::LinkLoop:
            warnings.push_back(full + ": a loop of links, skipped");
            return true;
        case Kind::Fifo:
            warnings.push_back(full + ": a FIFO, skipped");
            return true;
        case Kind::Socket:
            warnings.push_back(full + ": a socket, skipped");
            return true;
        case Kind::Device:
            warnings.push_back(full + ": a device, skipped");
            return true;
        case Kind::File:
        case Kind::Folder:
            break;
    }
    if (isFolder && std::find(openFolders.begin(), openFolders.end(),
                              Identity(st.device, st.inode)) != openFolders.end()) {
        warnings.push_back(full + ": a link to a folder that contains it, skipped");
        return true;
    }
    // A folder's own entry goes in before its contents.
    PackEntry entry;
    entry.sourcePath = full;
    entry.archivedName = relative;
    entry.isDirectory = isFolder;
    entry.modified = st.modified;
    entry.readOnly = st.readOnly;
    entry.size = st.size;
    entries.push_back(entry);
    if (isFolder) return addFolderContents(relative, st, error);
    // emplace keeps the first path for an identity, so a second link to the same file reports
    // where it was first packed.
    files.emplace(Identity(st.device, st.inode), relative);
    return true;
}

bool SourceTree::collect(const std::vector<std::string>& paths, std::string& error) {
    const SourceStatus top = readSourceStatus(fullPath(""));
    if (top.kind == SourceStatus::Kind::Failed) {
        error = "-C " + fullPath("") + ": " +
                (top.error == ENOENT ? "no such folder" : strerror(top.error));
        return false;
    }
    if (top.kind != SourceStatus::Kind::Folder) {
        error = "-C " + fullPath("") + ": not a folder";
        return false;
    }
    // Each path is normalized first: "./a//b/" becomes "a/b". Anything then empty or absolute, or
    // holding a "." or ".." part other than "." alone, is refused.
    for (std::string p : paths) {
        while (p.size() > 1 && p.back() == '/') p.pop_back();
        for (size_t twice; (twice = p.find("//")) != std::string::npos;) p.erase(twice, 1);
        while (p.rfind("./", 0) == 0 && p.size() > 2) p.erase(0, 2);
        if (p.empty() || p[0] == '/' || p == ".." || p.rfind("../", 0) == 0 ||
            p.find("/../") != std::string::npos || p.find("/./") != std::string::npos ||
            (p.size() >= 3 && p.compare(p.size() - 3, 3, "/..") == 0) ||
            (p.size() >= 2 && p.compare(p.size() - 2, 2, "/.") == 0)) {
            error = "paths must be relative and inside the folder of -C: " + p;
            return false;
        }
        // "." is the base's contents, not the base itself.
        if (!(p == "." ? addFolderContents("", top, error) : addPath(p, error))) return false;
    }
    // Each path once: a path given twice, or inside a folder also given.
    std::set<std::string> seen;
    // Keeps the first entry for each archived name: when both "a" and "a/b" are given, the second
    // walk of a/b adds copies that are dropped here.
    std::vector<PackEntry> unique;
    for (PackEntry& e : entries) {
        if (seen.insert(e.archivedName).second) unique.push_back(std::move(e));
    }
    entries.swap(unique);
    return true;
}

bool SourceTree::findFile(const SourceStatus& file, std::string& path) const {
    const auto it = files.find(Identity(file.device, file.inode));
    // A zero identity means unknown, so it never counts as found even if such a key was stored.
    if (it == files.end() || (file.device == 0 && file.inode == 0)) return false;
    path = it->second;
    return true;
}

bool SourceTree::findListedFolder(const SourceStatus& folder, std::string& path) const {
    const auto it = listedFolders.find(Identity(folder.device, folder.inode));
    if (it == listedFolders.end() || (folder.device == 0 && folder.inode == 0)) return false;
    path = it->second;
    return true;
}
