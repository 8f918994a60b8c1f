// Files by handle and by name: file descriptors stand for handles, attributes map onto the
// mode bits, and every change by name passes the caller's name guard first.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/os.h"
#include "base/os_posix.h"
#include "base/os_posix_internal.h"

using namespace os::posix_internal;

namespace {

// Windows lets a file position lie anywhere past the end, where reads find nothing;
// lseek refuses positions past the largest file size. Such positions are kept here.
constexpr int kTrackedHandles = 1024;
// One entry per descriptor below 1024. A positive value is the position the handle is taken to
// stand at; zero means lseek's own position holds. Higher descriptors keep no such position.
int64_t gPositionPastLimit[kTrackedHandles];

// Null for descriptors outside 0..1023, so every caller checks the pointer before using it.
int64_t* pastLimit(os::FileHandle file) {
    return (file >= 0 && file < kTrackedHandles) ? &gPositionPastLimit[file] : nullptr;
}

os::NameGuard gNameGuard = nullptr;

}  // namespace

namespace os::posix_internal {

// True when no guard is installed or the guard allows the change. A refusal sets access denied, so
// callers report it like a failure of the system.
bool Guarded() {
    if (gNameGuard == nullptr || gNameGuard()) return true;
    os::SetLastError(kErrorAccessDenied);
    return false;
}

// Directories get the directory attribute and everything else gets archive. Read-only means no
// write bit for owner, group or others: mode 0444 gives archive plus read-only, while 0644 gives
// archive alone.
uint32_t AttributesFromStat(const struct stat& st) {
    uint32_t a = S_ISDIR(st.st_mode) ? os::kAttrDirectory : os::kAttrArchive;
    if ((st.st_mode & 0222) == 0) a |= os::kAttrReadOnly;
    return a;
}

}  // namespace os::posix_internal

namespace {

// A file opened for reading and writing: emptied, or with newOnly made only where nothing
// is. While a creation failure is injected, only-new creations fail without counting as a
// call, so that CreateFile's calls are counted as before.
os::FileHandle createForWriting(const char* name, const char16_t* wide, bool newOnly) {
    // The guard is checked before the injected failure, so a refused name does not use up an armed
    // failure.
    if (!Guarded()) return os::kBadHandle;
    char path[PATH_MAX];
    // FailureArmed only reads the count, while ShouldFail consumes skip or count. Armed with count
    // 1, CreateNewFile fails every time until the failure is cleared, while CreateFile fails once.
    const bool refused =
        newOnly ? FailureArmed(os::posix::FailOp::Create) : ShouldFail(os::posix::FailOp::Create);
    if (refused || !SystemName(name, wide, path, sizeof path)) {
        os::SetLastError(kErrorAccessDenied);
        return os::kBadHandle;
    }
    // O_EXCL makes the only-new creation fail when the name exists, even as a link, and O_TRUNC
    // empties an existing file. The 0666 is narrowed by the process umask.
    const int fd = open(path, O_RDWR | O_CREAT | (newOnly ? O_EXCL : O_TRUNC) | O_CLOEXEC, 0666);
    if (fd < 0) {
        SetErrorFromErrno();
        return os::kBadHandle;
    }
    return fd;
}

}  // namespace

namespace os {

FileHandle OpenFile(const char* name, const char16_t* wide, bool forUpdate, bool /*shareWrite*/,
                    bool* notFound) {
    // Cleared first, so every failure below leaves false unless it finds the name missing.
    if (notFound) *notFound = false;
    // Only opening for update passes the guard; read-only opens are never refused by it.
    if (forUpdate && !Guarded()) return kBadHandle;
    char path[PATH_MAX];
    // A name that cannot be converted counts as not found, with the file-not-found error set.
    if (!SystemName(name, wide, path, sizeof path)) {
        os::SetLastError(kErrorFileNotFound);
        if (notFound) *notFound = true;
        return kBadHandle;
    }
    const int fd = open(path, (forUpdate ? O_RDWR : O_RDONLY) | O_CLOEXEC);
    if (fd < 0) {
        SetErrorFromErrno();
        // Only ENOENT marks the name as missing, so a permission failure is reported as a plain
        // open failure.
        if (notFound) *notFound = errno == ENOENT;
        return kBadHandle;
    }
    struct stat st;
    // open accepts a directory with O_RDONLY, so a directory is closed again and refused as access
    // denied. If fstat fails, the descriptor is returned as it is.
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        close(fd);
        os::SetLastError(kErrorAccessDenied);
        return kBadHandle;
    }
    return fd;
}

FileHandle CreateFile(const char* name, const char16_t* wide) {
    return createForWriting(name, wide, false);
}

FileHandle CreateNewFile(const char* name, const char16_t* wide) {
    return createForWriting(name, wide, true);
}

bool CloseFile(FileHandle file) {
    // The past-limit position is dropped before closing, so a later descriptor with the same
    // number starts at lseek's position.
    if (int64_t* past = pastLimit(file)) *past = 0;
    // The injected failure is drawn before close, and the descriptor is closed anyway, so an
    // injected close failure still frees the handle.
    const bool injected = ShouldFail(posix::FailOp::Close);
    const bool ok = close(static_cast<int>(file)) == 0;
    return ok && !injected;
}

int32_t ReadFile(FileHandle file, void* dst, uint32_t size) {
    // An injected read failure returns -1 before any byte is read, without setting an error code.
    if (ShouldFail(posix::FailOp::Read)) return -1;
    // A handle parked past the limit reads as end of file: it returns 0 without touching the
    // descriptor.
    if (int64_t* past = pastLimit(file); past && *past > 0) return 0;
    uint8_t* p = static_cast<uint8_t*>(dst);
    uint32_t done = 0;
    // Loops until size bytes or end of file, so a short read from a pipe or terminal does not end
    // the call early. For example, reads of 10 and then 6 bytes with size 16 return 16.
    while (done < size) {
        const ssize_t n = read(static_cast<int>(file), p + done, size - done);
        if (n < 0) {
            // An interrupted call is retried. A later failure after some data returns the count so
            // far, so -1 means nothing was read.
            if (errno == EINTR) continue;
            return done > 0 ? static_cast<int32_t>(done) : -1;
        }
        if (n == 0) break;
        done += static_cast<uint32_t>(n);
    }
    return static_cast<int32_t>(done);
}

bool WriteFile(FileHandle file, const void* src, uint32_t size) {
    if (ShouldFail(posix::FailOp::Write)) {
        os::SetLastError(112);  // disk full
        return false;
    }
    const uint8_t* p = static_cast<const uint8_t*>(src);
    uint32_t done = 0;
    // Writes until all size bytes are out and retries after EINTR. Any other failure returns
    // false, and the bytes already written stay in the file.
    while (done < size) {
        const ssize_t n = write(static_cast<int>(file), p + done, size - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<uint32_t>(n);
    }
    return true;
}

bool Seek(FileHandle file, int64_t position, SeekOrigin origin, int64_t* newPosition) {
    // An injected seek failure returns false before the table or the descriptor is touched.
    if (ShouldFail(posix::FailOp::Seek)) return false;
    const int whence = origin == SeekOrigin::Begin     ? SEEK_SET
                       : origin == SeekOrigin::Current ? SEEK_CUR
                                                       : SEEK_END;
    int64_t* past = pastLimit(file);
    // A relative seek from a parked position becomes an absolute one: parked at P, Current +4
    // becomes Begin P+4.
    if (past && *past > 0 && origin == SeekOrigin::Current) {
        position += *past;
        origin = SeekOrigin::Begin;
    }
    // After the conversion above, Begin always maps to SEEK_SET. whence still carries the caller's
    // origin for Current from a real position and for End.
    const off_t r = lseek(static_cast<int>(file), static_cast<off_t>(position),
                          origin == SeekOrigin::Begin ? SEEK_SET : whence);
    if (r < 0) {
        // Only an EINVAL refusal of a non-negative absolute position on a tracked descriptor is
        // parked. The descriptor's own position stays where it was, and reads see end of file
        // until a seek succeeds.
        if (errno != EINVAL || origin != SeekOrigin::Begin || position < 0 || !past) return false;
        *past = position;
        if (newPosition) *newPosition = position;
        return true;
    }
    // A successful seek clears the parked position, so reads go back to the descriptor.
    if (past) *past = 0;
    if (newPosition) *newPosition = r;
    return true;
}

// Cuts or extends the file at lseek's current position: after a seek to 100, a 500-byte file keeps
// 100 bytes.
bool SetEndOfFile(FileHandle file) {
    const off_t pos = lseek(static_cast<int>(file), 0, SEEK_CUR);
    return pos >= 0 && ftruncate(static_cast<int>(file), pos) == 0;
}

// Character devices, pipes and sockets count as devices. Regular files, directories and a failed
// fstat do not.
bool IsDevice(FileHandle file) {
    struct stat st;
    if (fstat(static_cast<int>(file), &st) != 0) return false;
    return S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode);
}

bool SetFileTimes(FileHandle file, const uint64_t* modified, const uint64_t* /*created*/,
                  const uint64_t* accessed) {
    // ts[0] is the access time and ts[1] the modification time, as futimens expects. UTIME_OMIT
    // leaves a time unchanged when its pointer is null. The creation time has no setter here and
    // is ignored.
    struct timespec ts[2];
    ts[0].tv_nsec = UTIME_OMIT;
    ts[1].tv_nsec = UTIME_OMIT;
    if (accessed) ts[0] = TimespecFromFileTime(*accessed);
    if (modified) ts[1] = TimespecFromFileTime(*modified);
    return futimens(static_cast<int>(file), ts) == 0;
}

// SetAttributes below clears every write permission for read-only and adds the owner's
// otherwise: it changes nothing when that is already so.
bool HasAttributes(FileHandle file, uint32_t attributes) {
    struct stat st;
    if (fstat(static_cast<int>(file), &st) != 0) return false;
    // Only the read-only bit of the request is compared; every other requested attribute is
    // ignored.
    if (attributes & kAttrReadOnly) return (st.st_mode & 0222) == 0;
    return (st.st_mode & 0200) != 0;
}

uint32_t GetAttributes(const char* name, const char16_t* wide) {
    char path[PATH_MAX];
    struct stat st;
    // A name that cannot be converted or does not exist returns kInvalidAttributes, which
    // FileExists reads as absent.
    if (!SystemName(name, wide, path, sizeof path) || lstat(path, &st) != 0) {
        SetErrorFromErrno();
        return kInvalidAttributes;
    }
    // lstat came first, so a dangling link still exists and gets archive alone. A link to a live
    // target gets the target's attributes.
    if (S_ISLNK(st.st_mode) && stat(path, &st) != 0) return kAttrArchive;
    return AttributesFromStat(st);
}

bool SetAttributes(const char* name, const char16_t* wide, uint32_t attributes) {
    if (!Guarded()) return false;
    char path[PATH_MAX];
    struct stat st;
    if (!SystemName(name, wide, path, sizeof path) || stat(path, &st) != 0) return false;
    // Keeps the permission and special bits and changes only write permission. With read-only,
    // 0644 becomes 0444; without it, 0444 becomes 0644. Other requested attributes are ignored.
    mode_t mode = st.st_mode & 07777;
    if (attributes & kAttrReadOnly) {
        mode &= ~static_cast<mode_t>(0222);
    } else {
        mode |= 0200;
    }
    return chmod(path, mode) == 0;
}

bool DeleteFile(const char* name, const char16_t* wide) {
    if (!Guarded()) return false;
    char path[PATH_MAX];
    if (!SystemName(name, wide, path, sizeof path)) return false;
    struct stat st;
    // lstat makes a link to a directory go to unlink as a link. A real directory is refused as
    // access denied before unlink is tried.
    if (lstat(path, &st) == 0 && S_ISDIR(st.st_mode)) {
        os::SetLastError(kErrorAccessDenied);
        return false;
    }
    if (unlink(path) != 0) {
        SetErrorFromErrno();
        return false;
    }
    return true;
}

bool MoveFile(const char* from, const char* to) {
    if (!Guarded()) return false;
    char a[PATH_MAX], b[PATH_MAX];
    struct stat st;
    // Both names pass through SystemName in narrow form only. A conversion failure or an existing
    // target returns false without setting an error.
    if (!SystemName(from, nullptr, a, sizeof a) || !SystemName(to, nullptr, b, sizeof b)) {
        return false;
    }
    if (lstat(b, &st) == 0) return false;  // the target must not exist, as on Windows
    return rename(a, b) == 0;
}

// Null turns the guard off, so every change by name is allowed.
void SetNameGuard(NameGuard guard) { gNameGuard = guard; }

}  // namespace os
