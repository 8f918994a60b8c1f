// Folders: creation, listing with Windows wildcards, the current folder, deletion of a
// tree, and held folders, which are emptied without following any link.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/os.h"
#include "base/os_posix_internal.h"
#include "base/paths.h"

using namespace os::posix_internal;

namespace {

// The state behind a FindHandle: FindFirst allocates it and FindClose frees it. readdir on dir
// yields the entries one by one.
struct PosixFind {
    DIR* dir;
    char folder[PATH_MAX];    // system folder with a trailing '/'
    char pattern[1024];       // name part of the mask, narrow
    char prefixNarrow[1024];  // folder part of the mask as given
};

bool fillFromEntry(PosixFind* f, const char* entryName, bool wide, os::FindData* found) {
    char full[PATH_MAX + 256];
    snprintf(full, sizeof full, "%s%s", f->folder, entryName);
    struct stat st, link;
    // stat follows links, so a link shows its target's size and type. A dangling link falls back
    // to lstat and is described as the link itself.
    if (stat(full, &st) != 0 && lstat(full, &st) != 0) return false;
    // The reparse-point bit marks every link, live or dangling, on top of the other attributes.
    const bool isLink = lstat(full, &link) == 0 && S_ISLNK(link.st_mode);
    // An entry whose name does not convert fails here, and nextMatching then skips it.
    if (!NarrowFromSystem(entryName, found->name, sizeof found->name)) return false;
    found->wideName[0] = 0;
    if (wide && !WideFromSystem(entryName, found->wideName, 1024)) return false;
    found->size = static_cast<uint64_t>(st.st_size);
    found->attributes = AttributesFromStat(st) | (isLink ? os::kAttrReparsePoint : 0);
    found->modified = FileTimeFromTimespec(st.st_mtim);
    // Creation time comes from st_ctim, the time of the last status change.
    found->created = FileTimeFromTimespec(st.st_ctim);
    found->accessed = FileTimeFromTimespec(st.st_atim);
    return true;
}

// Reads on from where the last call stopped and returns the first entry whose narrow name matches
// the pattern. Names that do not convert or whose stat fails are skipped, and the dot entries are
// not filtered here.
bool nextMatching(PosixFind* f, bool wide, os::FindData* found) {
    while (struct dirent* e = readdir(f->dir)) {
        char narrow[1024];
        if (!NarrowFromSystem(e->d_name, narrow, sizeof narrow)) continue;
        if (!WildcardMatch(f->pattern, narrow)) continue;
        if (fillFromEntry(f, e->d_name, wide, found)) return true;
    }
    // Reached only when readdir runs out, so an exhausted search and a folder with no further
    // match end the same way.
    os::SetLastError(18);  // no more files
    return false;
}

// Deletes what the folder `dirfd` holds without following any link: a link is removed
// itself. True when nothing stays.
bool emptyAt(int dirfd, int depth) {
    // fdopendir gets a duplicate because closedir closes the descriptor it wraps. dirfd stays open
    // for the fstatat, openat and unlinkat calls below, and for the caller.
    const int listed = dup(dirfd);
    DIR* dir = listed >= 0 ? fdopendir(listed) : nullptr;
    if (dir == nullptr) {
        if (listed >= 0) close(listed);
        return false;
    }
    // An entry that cannot be examined or deleted makes the result false, but the loop still
    // deletes the rest.
    bool empty = true;
    while (struct dirent* e = readdir(dir)) {
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
        struct stat st;
        // AT_SYMLINK_NOFOLLOW makes a link report itself, so a link to a folder takes the unlink
        // branch and its target is left alone.
        if (fstatat(dirfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            empty = false;
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            // Folders nested deeper than 64 are not opened, so they stay and the result is false.
            // O_NOFOLLOW and O_DIRECTORY refuse a name that became a link or a file between
            // fstatat and openat.
            const int sub = depth < 64 ? openat(dirfd, e->d_name,
                                                O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
                                       : -1;
            // The child descriptor is closed whether or not emptying succeeded, and the folder
            // itself is removed only when it was emptied.
            const bool emptied = sub >= 0 && emptyAt(sub, depth + 1);
            if (sub >= 0) close(sub);
            if (!emptied || unlinkat(dirfd, e->d_name, AT_REMOVEDIR) != 0) empty = false;
        } else if (unlinkat(dirfd, e->d_name, 0) != 0) {
            empty = false;
        }
    }
    closedir(dir);
    return empty;
}

// Deletes a path and everything below it by full path names, depth first. A link is unlinked, not
// followed, because lstat reports it as a link. There is no depth limit.
bool removeTree(const char* path) {
    struct stat st;
    if (lstat(path, &st) != 0) return false;
    if (!S_ISDIR(st.st_mode)) return unlink(path) == 0;
    DIR* dir = opendir(path);
    if (dir == nullptr) return false;
    bool ok = true;
    while (struct dirent* e = readdir(dir)) {
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
        char child[PATH_MAX];
        // A child path too long for PATH_MAX is left in place and makes the result false.
        if (snprintf(child, sizeof child, "%s/%s", path, e->d_name) >= (int)sizeof child) {
            ok = false;
            continue;
        }
        // removeTree is called first, so every child is tried even after a failure.
        ok = removeTree(child) && ok;
    }
    closedir(dir);
    // rmdir is tried even after a child failed; the result is true only when both succeed.
    return rmdir(path) == 0 && ok;
}

}  // namespace

namespace os {

// Returns 2 when a parent is missing or is not a folder, otherwise 1. For example, creating a/b
// where a is absent gives ENOENT and so 2.
int CreateDirectory(const char* name, const char16_t* wide) {
    // A refusal by the guard gives 1, like other failures.
    if (!Guarded()) return 1;
    char path[PATH_MAX];
    if (!SystemName(name, wide, path, sizeof path)) return 1;
    // 0777 is narrowed by the umask.
    if (mkdir(path, 0777) == 0) return 0;
    SetErrorFromErrno();
    return (errno == ENOENT || errno == ENOTDIR) ? 2 : 1;
}

bool SetDirectoryTimes(const char* name, const char16_t* wide, const uint64_t* modified,
                       const uint64_t* /*created*/, const uint64_t* accessed) {
    if (!Guarded()) return false;
    char path[PATH_MAX];
    if (!SystemName(name, wide, path, sizeof path)) return false;
    struct timespec ts[2];
    ts[0].tv_nsec = UTIME_OMIT;
    ts[1].tv_nsec = UTIME_OMIT;
    if (accessed) ts[0] = TimespecFromFileTime(*accessed);
    if (modified) ts[1] = TimespecFromFileTime(*modified);
    // Works by name, and flags 0 follow a link to its target. The creation time is ignored.
    return utimensat(AT_FDCWD, path, ts, 0) == 0;
}

bool FullPath(const char* name, char* out, uint32_t capacity) {
    char path[PATH_MAX];
    if (!SystemName(name, nullptr, path, sizeof path)) return false;
    char full[PATH_MAX * 2];
    // A relative name is prefixed with the current folder, without resolving . or .. parts: x/y in
    // /work gives /work/x/y.
    if (path[0] == '/') {
        snprintf(full, sizeof full, "%s", path);
    } else {
        char cwd[PATH_MAX];
        if (getcwd(cwd, sizeof cwd) == nullptr) return false;
        snprintf(full, sizeof full, "%s/%s", cwd, path);
    }
    // The result is converted back to the narrow form, and a failed conversion fails the call.
    return NarrowFromSystem(full, out, capacity);
}

bool SetCurrentDirectory(const char* name) {
    char path[PATH_MAX];
    return SystemName(name, nullptr, path, sizeof path) && chdir(path) == 0;
}

bool GetCurrentDirectory(char* out, uint32_t capacity) {
    char cwd[PATH_MAX];
    return getcwd(cwd, sizeof cwd) != nullptr && NarrowFromSystem(cwd, out, capacity);
}

FindHandle FindFirst(const char* mask, const char16_t* wide, FindData* found) {
    char path[PATH_MAX];
    if (!SystemName(mask, wide, path, sizeof path, true)) return kBadFind;
    // Allocated so that the pointer itself can serve as the FindHandle.
    PosixFind* f = static_cast<PosixFind*>(malloc(sizeof(PosixFind)));
    if (f == nullptr) return kBadFind;
    char* slash = strrchr(path, '/');
    const char* namePart = slash ? slash + 1 : path;
    if (slash) {
        snprintf(f->folder, sizeof f->folder, "%.*s", static_cast<int>(slash - path + 1), path);
    } else {
        snprintf(f->folder, sizeof f->folder, "./");
    }
    // Entries are matched by their narrow names, so the pattern is converted to narrow form too.
    if (!NarrowFromSystem(namePart, f->pattern, sizeof f->pattern)) {
        free(f);
        return kBadFind;
    }
    f->dir = opendir(f->folder);
    if (f->dir == nullptr) {
        SetErrorFromErrno();
        free(f);
        return kBadFind;
    }
    // Wide names are filled only when a non-empty wide mask was given. A folder with no match
    // releases everything and reports file not found, so a returned handle holds a first entry.
    if (!nextMatching(f, wide != nullptr && wide[0] != 0, found)) {
        closedir(f->dir);
        free(f);
        os::SetLastError(kErrorFileNotFound);
        return kBadFind;
    }
    return reinterpret_cast<FindHandle>(f);
}

// wide is taken per call, independent of what FindFirst was given.
bool FindNext(FindHandle find, bool wide, FindData* found) {
    if (find == kBadFind) return false;
    return nextMatching(reinterpret_cast<PosixFind*>(find), wide, found);
}

void FindClose(FindHandle find) {
    // Does nothing for kBadFind, so a failed search can be passed in.
    if (find == kBadFind) return;
    PosixFind* f = reinterpret_cast<PosixFind*>(find);
    closedir(f->dir);
    free(f);
}

bool DeleteTree(const char* folder) {
    char path[PATH_MAX];
    // Nothing is deleted when the guard refuses.
    return Guarded() && SystemName(folder, nullptr, path, sizeof path) && removeTree(path);
}

int CreateHeldFolder(const char* name, bool restricted, HeldFolder* folder) {
    // Zeroed first, so a failure leaves held and identified false. The result is 0 with the folder
    // open and identified, 1 when the name already exists, and 2 on any other failure.
    memset(folder, 0, sizeof *folder);
    char path[PATH_MAX];
    if (!SystemName(name, nullptr, path, sizeof path)) return 2;
    // restricted gives owner-only access, 0700, before the umask.
    if (mkdir(path, restricted ? 0700 : 0777) != 0) {
        SetErrorFromErrno();
        return errno == EEXIST ? 1 : 2;
    }
    // O_NOFOLLOW makes the open fail if the new name was replaced by a link after mkdir, so such a
    // folder is not held.
    const int fd = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0) {
        if (fd >= 0) close(fd);
        // A folder that cannot be held is removed again with rmdir before returning 2.
        rmdir(path);
        return 2;
    }
    folder->handle = fd;
    // Device and inode identify the folder, so IsHeldFolder can tell it from another folder later
    // put at the same name.
    folder->volume = static_cast<uint64_t>(st.st_dev);
    folder->index = static_cast<uint64_t>(st.st_ino);
    folder->held = folder->identified = true;
    return 0;
}

bool IsHeldFolder(const char* name, const HeldFolder& folder) {
    char path[PATH_MAX];
    struct stat st;
    if (!SystemName(name, nullptr, path, sizeof path) || lstat(path, &st) != 0 ||
        !S_ISDIR(st.st_mode)) {
        return false;
    }
    // The name must be a real folder, not a link to one. Without an identity, as after a failed
    // CreateHeldFolder, any such folder matches.
    return !folder.identified || (static_cast<uint64_t>(st.st_dev) == folder.volume &&
                                  static_cast<uint64_t>(st.st_ino) == folder.index);
}

bool EmptyHeldFolder(const char* name, const HeldFolder& folder) {
    // A held folder is emptied through its descriptor, whatever the name now points at. Otherwise
    // the name is opened without following a link.
    if (folder.held) return emptyAt(static_cast<int>(folder.handle), 0);
    char path[PATH_MAX];
    if (!SystemName(name, nullptr, path, sizeof path)) return false;
    const int fd = open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    const bool empty = emptyAt(fd, 0);
    close(fd);
    return empty;
}

bool ReleaseHeldFolder(const char* name, HeldFolder* folder, bool remove) {
    // The descriptor is closed first, but identified stays. rmdir then runs only after
    // IsHeldFolder matches the identity, and it removes only an empty folder.
    if (folder->held) close(static_cast<int>(folder->handle));
    folder->held = false;
    // Without remove, the folder stays on disk and the call returns true.
    if (!remove) return true;
    char path[PATH_MAX];
    return IsHeldFolder(name, *folder) && SystemName(name, nullptr, path, sizeof path) &&
           rmdir(path) == 0;
}

}  // namespace os
