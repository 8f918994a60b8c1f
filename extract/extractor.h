// The extraction: every file and folder of the archive below the current folder.
#pragma once

#include <stdint.h>

#include "base/grow_array.h"
#include "base/string_list.h"
#include "base/time_record.h"
#include "extract/data_stream.h"

class ArchiveReader;
class ExtractCallbacks;
class LzDecoder;
struct ExtractSettings;
struct ReplacePolicy;

class Extractor : public DataStream {
public:
    Extractor(ExtractCallbacks& callbacks, ReplacePolicy& policy);
    ~Extractor();
    Extractor(const Extractor&) = delete;
    Extractor& operator=(const Extractor&) = delete;

    // Extracts the archive ('T': decodes and checks only) with fresh counts and errors. The
    // decoder's window and model heap stay allocated from run to run, as from file to file;
    // what steers decoding starts afresh with each archive.
    void run(const char* archiveName, char command);
    void extractArchive(const ExtractSettings& settings, const char* archiveName);
    // True to go on with the next header, false to end this archive.
    bool extractCurrentFile(const ExtractSettings& settings, ArchiveReader& archive,
                            int32_t headerSize);
    // Gives the folders extracted their archived times, once nothing goes into them.
    void dateFolders();

    // The archive being walked, for callbacks that show more of the announced entry than
    // its name; nullptr between archives.
    const ArchiveReader* walking = nullptr;
    LzDecoder* decoder;
    ReplacePolicy* replacePolicy;
    int filesExtracted = 0;
    int matchedFiles = 0;
    bool allMatchesExact = true;
    bool authenticitySeen = false;
    char password[128] = {};
    char destName[1024] = {};
    char16_t destNameW[1024] = {};
    StringList datedFolders;
    GrowArray<TimeRecord> folderTimes;
};

// Extracts the archive in `archiveName` into the current folder ('T': only decodes and
// checks every file); the outcome is in the files, the exit code and the log. Existing
// files are replaced or kept by `policy` or the user's answers, which it remembers.
void extractAll(const char* archiveName, ExtractCallbacks& callbacks, ReplacePolicy& policy,
                char command = 'X');
