// Whether an existing file is replaced: what the user answers for one file, and what is
// remembered for all later ones (the script's Overwrite command sets it too). Applied
// here, in one place, before any prompt is shown.
#pragma once

#include <stdint.h>

class ExtractCallbacks;

enum class ReplaceAnswer { Yes, No, YesToAll, NoToAll, Rename, Cancel };

// Plain data: it lives in the run's zero-initialised record.
struct ReplacePolicy {
    bool overwriteAll;  // replace without asking
    bool skipAll;       // keep every existing file without asking
};

// The decision for the existing file `name` (1024 bytes): 'Y' replace it, 'N' keep it,
// 'R' extract under the new name now in `name`, 'C' cancel the run. Asks the user only
// when the policy does not decide; "all" answers become the policy. A rename that the
// user cancels asks again.
char decideReplace(ReplacePolicy& policy, ExtractCallbacks& callbacks, char* name, uint64_t newSize,
                   uint32_t dosTime);
