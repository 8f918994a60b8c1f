/*
 * Locates the installer stub for `create --installer`. stubCandidates turns $KIVSFX_STUB, or else
 * the path of the running executable, into an ordered list of places. findInstalledStub stats each
 * one and returns the first regular file. When none qualifies, it returns an empty string and
 * builds a comma-separated list of every path it tried. The path of the running executable comes
 * from /proc/self/exe, or from GetModuleFileNameA on Windows.
 */
#include "tools/kivpack/stub/installed_stub.h"

#include <stdlib.h>
#include <sys/stat.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

// "/usr/bin/kivpack" gives "/usr/bin", and a bare name with no separator gives ".".
std::string folderOf(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

std::string ownExecutable() {
#ifdef _WIN32
    char path[MAX_PATH * 4];
    const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    // A path that fills the whole buffer may be cut off, so it is treated as unknown and returned
    // empty.
    return n > 0 && n < sizeof path ? std::string(path, n) : std::string();
#else
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path);
    return n > 0 && static_cast<size_t>(n) < sizeof path ? std::string(path, n) : std::string();
#endif
}

bool isRegularFile(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::vector<std::string> stubCandidates(const std::string& executable, const char* environment) {
    // A non-empty variable is the only candidate; no default place is tried after it.
    if (environment != nullptr && environment[0] != 0) return {environment};
    if (executable.empty()) return {};
    const std::string bin = folderOf(executable);
    // For "/usr/bin/kivpack" this gives "/usr/share/kivsfx/kivsfx.exe", then
    // "/usr/bin/kivsfx.exe".
    return {folderOf(bin) + "/share/kivsfx/kivsfx.exe", bin + "/kivsfx.exe"};
}

std::string findInstalledStub(std::string* searched) {
    searched->clear();
    for (const std::string& candidate : stubCandidates(ownExecutable(), getenv("KIVSFX_STUB"))) {
        if (isRegularFile(candidate)) return candidate;
        // Only paths that were tried and rejected go into the list.
        if (!searched->empty()) *searched += ", ";
        *searched += candidate;
    }
    return {};
}
