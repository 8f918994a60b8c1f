/*
 * The first KeepResponsive call sets the start tick, and each later call runs whichever hook was
 * set last.
 */
#include "base/keep_responsive.h"

#include <stdint.h>

#include "base/os.h"

namespace {
ResponsiveHook gHook = nullptr;
bool gStarted = false;
uint32_t gStartTick = 0;  // taken once, never renewed
}  // namespace

void setResponsiveHook(ResponsiveHook hook) { gHook = hook; }

void KeepResponsive() {
    const uint32_t now = os::TickCount();
    if (!gStarted) {
        gStarted = true;
        gStartTick = now;
    }
    // Unsigned subtraction keeps the elapsed time right across a wrap of the tick counter.
    if (now - gStartTick <= 100) return;
    if (gHook != nullptr) gHook();
}
