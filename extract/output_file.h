// Creation of an output file, or removal of a file in a folder's way, under the
// overwrite rules and the replace prompt.
#pragma once

#include <stdint.h>

class DiskFile;
class ExtractCallbacks;
struct ReplacePolicy;

// True when the way is clear: with an output file it was created and is open;
// without, the file in the way was deleted. An existing file is replaced, kept or
// renamed by the policy or the user's answer (a cancel ends the run). `userSkipped`:
// the existing file was kept (nothing to report).
bool createWithPolicy(ReplacePolicy& policy, ExtractCallbacks& callbacks, DiskFile* outputFile,
                      char* name, uint32_t fileTime, uint64_t newSize, bool* userSkipped,
                      char16_t* wideName);
