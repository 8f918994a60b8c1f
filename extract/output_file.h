// Creation of an output file, or removal of a file in a folder's way, under the
// overwrite rules and the replace prompt.
#pragma once

#include <stdint.h>

class DiskFile;
class ExtractCallbacks;

// True when the way is clear: with an output file it was created and is open;
// without, the file in the way was deleted. `userSkipped`: the user kept the
// existing file (nothing to report).
bool createWithPolicy(ExtractCallbacks& callbacks, DiskFile* outputFile, char* name,
                      uint32_t fileTime, uint64_t newSize, bool* userSkipped, char16_t* wideName);
