// Long work calls KeepResponsive for each block it processes; after the first 100 ms
// of the run every call runs the hook the run installs (which looks at the stop
// request and lets the window process one message).
#pragma once

using ResponsiveHook = void (*)();
void setResponsiveHook(ResponsiveHook hook);
void KeepResponsive();
