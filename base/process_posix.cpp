// Programs started and waited for, and pauses, which tests can take over.
#include <errno.h>
#include <limits.h>
#include <spawn.h>
#include <stdio.h>
#include <sys/wait.h>
#include <time.h>

#include "base/os.h"
#include "base/os_posix.h"
#include "base/os_posix_internal.h"

extern char** environ;

using namespace os::posix_internal;

namespace {

void (*gSleepHook)(uint32_t) = nullptr;

// Splits a parameter text into words at blanks; double quotes group and are dropped.
int splitWords(char* text, char** words, int capacity) {
    // Works in place: `out` never runs ahead of `in`, so dropping quotes only shifts text left.
    // For `a "b c" d` the words are `a`, `b c` and `d`. Words past `capacity` are ignored.
    int count = 0;
    char* in = text;
    while (*in && count < capacity) {
        while (*in == ' ' || *in == '\t') in++;
        if (*in == 0) break;
        char* out = in;
        words[count++] = out;
        bool quoted = false;
        while (*in && (quoted || (*in != ' ' && *in != '\t'))) {
            if (*in == '"') {
                quoted = !quoted;
                in++;
                continue;
            }
            *out++ = *in++;
        }
        // Steps over the blank that ended the word; the terminator written next may land on that
        // blank.
        if (*in) in++;
        *out = 0;
    }
    return count;
}

// Turns the name into a system path and the parameters into UTF-8; failure of either conversion
// means nothing is started. argv has room for the path, at most 64 words and the closing null, so
// `splitWords` is given a capacity of 64. `posix_spawnp` also searches PATH when the name has no
// slash.
bool spawn(const char* file, const char* parameters, os::ProcessHandle* process) {
    char path[PATH_MAX];
    if (!SystemName(file, nullptr, path, sizeof path)) return false;
    char params[4096] = "";
    if (parameters != nullptr && !Utf8FromAnsi(parameters, params, sizeof params)) return false;
    char* argv[66];
    argv[0] = path;
    const int count = splitWords(params, argv + 1, 64);
    argv[count + 1] = nullptr;
    pid_t pid;
    if (posix_spawnp(&pid, path, nullptr, nullptr, argv, environ) != 0) return false;
    *process = static_cast<os::ProcessHandle>(pid);
    return true;
}

}  // namespace

namespace os::posix {

// A non-null hook takes over every `os::Sleep`; null restores real pauses.
void SetSleepHook(void (*hook)(uint32_t milliseconds)) { gSleepHook = hook; }

}  // namespace os::posix

namespace os {

bool ShellStart(const char* file, const char* parameters, const char* /*verb*/,
                const char* retryFile, ProcessHandle* process) {
    *process = kNoProcess;
    // The verb is not used here. `file` is tried first, then `retryFile`, and only a failure of
    // both is logged, naming `retryFile`.
    if (!Guarded()) return false;
    if (spawn(file, parameters, process)) return true;
    if (spawn(retryFile, parameters, process)) return true;
    char line[4200];
    snprintf(line, sizeof line, "cannot start %s\n", retryFile);
    DebugOutput(line);
    return false;
}

void WaitForProcess(ProcessHandle process) {
    if (process == kNoProcess) return;
    int status;
    // Retries only when a signal interrupts the wait; the exit status is not looked at.
    while (waitpid(static_cast<pid_t>(process), &status, 0) < 0 && errno == EINTR) {
    }
}

// A pid holds nothing to release.
void CloseProcess(ProcessHandle /*process*/) {}

void Sleep(uint32_t milliseconds) {
    if (gSleepHook != nullptr) {
        gSleepHook(milliseconds);
        return;
    }
    struct timespec ts;
    // `nanosleep` gets seconds and nanoseconds apart: 2500 ms gives 2 s and 500000000 ns. On EINTR
    // the time still remaining, written back into `ts`, is slept again.
    ts.tv_sec = milliseconds / 1000;
    ts.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
    while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
    }
}

}  // namespace os
