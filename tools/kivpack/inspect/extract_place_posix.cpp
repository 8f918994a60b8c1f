#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/charset.h"
#include "base/os_posix.h"
#include "tools/kivpack/inspect/extract_place.h"
#include "tools/kivpack/support/code_page_text.h"

namespace {

void (*gStop)() = nullptr;
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void stopExtraction(int /*signalNumber*/) {
    if (gStop != nullptr) gStop();
}

}  // namespace

std::string stableArchiveName(const char* name) {
    // The open file under a name of digits: the installer's code converts names from the
    // code page of the archive's systems, where the user's name may read otherwise.
    const int fd = open(name, O_RDONLY);
    struct stat st;
    if (fd < 0) return std::string();
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        close(fd);
        return std::string();
    }
    const std::string viaProc = "/proc/self/fd/" + std::to_string(fd);
    return stat(viaProc.c_str(), &st) == 0 ? viaProc : "/dev/fd/" + std::to_string(fd);
}

bool enterFolder(const std::string& folder, std::string& error) {
    struct stat st;
    if (stat(folder.c_str(), &st) != 0) {
        error = errno == ENOENT ? "no such folder" : strerror(errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        error = "not a folder";
        return false;
    }
    if (chdir(folder.c_str()) != 0) {
        error = strerror(errno);
        return false;
    }
    return true;
}

void useSystemCodePages(uint32_t ansiCodePage) {
    os::posix::SetCodePages(ansiCodePage, oemCodePageFor(ansiCodePage));
    InitLeadBytes();
}

void stopOnInterrupt(void (*stop)()) {
    gStop = stop;
    for (int s : kSignals) {
        struct sigaction previous;
        // A signal ignored at the start (a background job's SIGINT) stays ignored.
        if (sigaction(s, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) continue;
        struct sigaction action = {};
        action.sa_handler = stopExtraction;
        action.sa_flags = static_cast<int>(SA_RESETHAND);
        sigemptyset(&action.sa_mask);
        sigaction(s, &action, nullptr);
    }
}
