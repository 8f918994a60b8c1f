#include "extract/output_file.h"

#include "archive/disk_file.h"
#include "base/error_report.h"
#include "base/file_system.h"
#include "base/paths.h"
#include "base/strings.h"
#include "extract/extract_callbacks.h"
#include "extract/replace_policy.h"

bool createWithPolicy(ReplacePolicy& policy, ExtractCallbacks& callbacks, DiskFile* outputFile,
                      char* name, uint32_t fileTime, uint64_t newSize, bool* userSkipped,
                      char16_t* wideName) {
    *userSkipped = false;
    // Most names are new: a creation that fails when anything exists answers whether
    // something is in the way and makes the file at once. Anything else goes the long way.
    if (outputFile != nullptr && outputFile->createNew(name, wideName)) return true;
    while (FileExists(name, wideName)) {
        char work[1024];
        CopyString(work, name);
        const char answer = decideReplace(policy, callbacks, work, newSize, fileTime);
        if (answer == 'Y') {
            ClearAttributes(name, wideName);  // a read-only or hidden file is replaced too
            break;
        }
        if (answer == 'R') {
            if (NamePartOf(work) == work) {
                char* namePart = NamePartOf(name);
                CopyBounded(namePart, work, static_cast<size_t>(1024 - (namePart - name)));
            } else {
                CopyString(name, work);
            }
            if (wideName) wideName[0] = 0;
            continue;
        }
        if (answer == 'C') fatalExit(ExitCode::UserBreak);
        // 'N': keep the existing file.
        *userSkipped = true;
        return false;
    }
    if (outputFile != nullptr && outputFile->create(name, wideName)) return true;
    ClearAttributes(name, wideName);
    MakePath(name, wideName, true);
    if (outputFile != nullptr) return outputFile->create(name, wideName);
    return DeleteOneFile(name, wideName);
}
