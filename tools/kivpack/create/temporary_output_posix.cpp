#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include "tools/kivpack/create/temporary_output.h"

namespace {

// What the signal handler needs, kept where it may read it: a name in a static buffer and
// a flag, no allocation.
char gTemporaryName[4096];
volatile sig_atomic_t gArmed = 0;
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void RemoveTemporaryAndDie(int signalNumber) {
    if (gArmed) unlink(gTemporaryName);
    // SA_RESETHAND has restored the default action: raised again, the signal ends the
    // process with the status the parent expects.
    raise(signalNumber);
}

void arm(const std::string& name) {
    if (name.size() >= sizeof gTemporaryName) return;
    memcpy(gTemporaryName, name.c_str(), name.size() + 1);
    gArmed = 1;
    for (int s : kSignals) {
        struct sigaction previous;
        // A signal ignored at the start (a background job's SIGINT) stays ignored.
        if (sigaction(s, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) continue;
        struct sigaction action = {};
        action.sa_handler = RemoveTemporaryAndDie;
        action.sa_flags = static_cast<int>(SA_RESETHAND | SA_NODEFER);
        sigemptyset(&action.sa_mask);
        sigaction(s, &action, nullptr);
    }
}

void disarmSignals() { gArmed = 0; }

}  // namespace

FILE* TemporaryOutput::create(bool executable) {
    arm(temporary);
    // A stale temporary file keeps its mode: a new one takes the mode asked for.
    unlink(temporary.c_str());
    const int fd =
        open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, executable ? 0777 : 0666);
    if (fd < 0 || (file = fdopen(fd, "wb")) == nullptr) {
        const int error = errno;
        if (fd >= 0) close(fd);
        unlink(temporary.c_str());
        disarmSignals();
        errno = error;
        return nullptr;
    }
    return file;
}

void TemporaryOutput::disarm() { disarmSignals(); }

int TemporaryOutput::closeError() { return errno; }

int TemporaryOutput::replaceOutput(const std::string& from, const std::string& to) {
    return rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

void TemporaryOutput::removeTemporary(const std::string& name) { unlink(name.c_str()); }
