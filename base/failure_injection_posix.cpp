// Injected failures of file operations, which tests arm to reach the error paths.
#include "base/os_posix.h"
#include "base/os_posix_internal.h"

namespace {

struct Failure {
    int skip = 0;
    int count = 0;
};
Failure gFailures[5];

}  // namespace

namespace os::posix_internal {

bool ShouldFail(os::posix::FailOp op) {
    Failure& f = gFailures[static_cast<int>(op)];
    if (f.count <= 0) return false;
    if (f.skip > 0) {
        f.skip--;
        return false;
    }
    f.count--;
    return true;
}

bool FailureArmed(os::posix::FailOp op) { return gFailures[static_cast<int>(op)].count > 0; }

}  // namespace os::posix_internal

namespace os::posix {

void InjectFailure(FailOp op, int count, int skip) {
    gFailures[static_cast<int>(op)].count = count;
    gFailures[static_cast<int>(op)].skip = skip;
}

void ClearFailures() {
    for (Failure& f : gFailures) f = Failure();
}

}  // namespace os::posix
