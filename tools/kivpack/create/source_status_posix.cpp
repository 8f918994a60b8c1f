/*
 * Fills a SourceStatus from stat, which follows links. On failure, lstat is used only to tell a
 * dangling link or a loop of links from a plain error.
 */
#include <errno.h>
#include <sys/stat.h>

#include "tools/kivpack/create/source_status.h"

namespace {

constexpr uint64_t kUnixEpochAsFileTime = 116444736000000000ULL;

uint64_t modifiedOf(const struct stat& st) {
#ifdef st_mtime  // st_mtim with nanoseconds
    // Turns seconds and nanoseconds into 100 ns ticks added to the Unix epoch's file time: 1 s and
    // 500 ns become the constant plus 10000000 plus 5.
    return kUnixEpochAsFileTime + static_cast<uint64_t>(st.st_mtim.tv_sec) * 10000000ULL +
           static_cast<uint64_t>(st.st_mtim.tv_nsec) / 100;
#else
    return kUnixEpochAsFileTime + static_cast<uint64_t>(st.st_mtime) * 10000000ULL;
#endif
}

}  // namespace

SourceStatus readSourceStatus(const std::string& path) {
    SourceStatus s;
    struct stat st;
    if (stat(path.c_str(), &st) != 0) {
        s.error = errno;
        struct stat link;
        // ENOENT or ELOOP while the path is itself a link means its target is missing or loops;
        // otherwise kind stays Failed.
        if ((s.error == ENOENT || s.error == ELOOP) && lstat(path.c_str(), &link) == 0 &&
            S_ISLNK(link.st_mode)) {
            s.kind =
                s.error == ELOOP ? SourceStatus::Kind::LinkLoop : SourceStatus::Kind::DanglingLink;
        }
        return s;
    }
    if (S_ISDIR(st.st_mode)) {
        s.kind = SourceStatus::Kind::Folder;
    } else if (S_ISREG(st.st_mode)) {
        s.kind = SourceStatus::Kind::File;
        s.size = static_cast<uint64_t>(st.st_size);
    } else if (S_ISFIFO(st.st_mode)) {
        s.kind = SourceStatus::Kind::Fifo;
    } else if (S_ISSOCK(st.st_mode)) {
        s.kind = SourceStatus::Kind::Socket;
    } else {
        s.kind = SourceStatus::Kind::Device;
    }
    s.modified = modifiedOf(st);
    // Read-only only when no write bit is set for owner, group or others.
    s.readOnly = (st.st_mode & 0222) == 0;
    s.device = static_cast<uint64_t>(st.st_dev);
    s.inode = static_cast<uint64_t>(st.st_ino);
    return s;
}
