// Controls of the POSIX side of the platform seam that tests use: the code pages
// of the simulated system and injected failures of file operations.
#pragma once

#include <stdint.h>

namespace os::posix {

// The ANSI and OEM code pages (defaults 1252 and 850); any page iconv knows,
// double-byte ones such as 932 included.
void SetCodePages(uint32_t ansi, uint32_t oem);

enum class FailOp { Read, Write, Close, Seek, Create };
// The next `count` calls of `op` fail, after `skip` calls that succeed.
void InjectFailure(FailOp op, int count, int skip = 0);
void ClearFailures();

// What DebugOutput wrote, for tests of the headless log; null disables capture.
void CaptureDebugOutput(void (*sink)(const char* text));

// Pauses of os::Sleep go to `hook` instead of waiting; null restores real pauses.
void SetSleepHook(void (*hook)(uint32_t milliseconds));

}  // namespace os::posix
