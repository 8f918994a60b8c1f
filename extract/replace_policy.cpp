/*
 * Turns the remembered policy and the user's answers into one letter for an existing file. An
 * "all" answer is stored in the policy, so later calls return it without asking.
 */
#include "extract/replace_policy.h"

#include "extract/extract_callbacks.h"

char decideReplace(ReplacePolicy& policy, ExtractCallbacks& callbacks, char* name, uint64_t newSize,
                   uint32_t dosTime) {
    for (;;) {
        if (policy.overwriteAll) return 'Y';
        if (policy.skipAll) return 'N';
        switch (callbacks.askReplace(name, newSize, dosTime)) {
            case ReplaceAnswer::Yes:
                return 'Y';
            case ReplaceAnswer::YesToAll:
                policy.overwriteAll = true;
                return 'Y';
            case ReplaceAnswer::NoToAll:
                policy.skipAll = true;
                return 'N';
            case ReplaceAnswer::Rename:
                // A rename the user declines goes back to the replace question, where the policy
                // is checked again.
                if (callbacks.askNewName(name)) return 'R';
                break;
            case ReplaceAnswer::Cancel:
                return 'C';
            case ReplaceAnswer::No:
            default:
                return 'N';
        }
    }
}
