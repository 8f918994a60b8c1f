// Arbitrary bytes as an installer: the marker search, every block header, the comment
// and the test-mode extraction of every file must end cleanly.
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "app/run_state.h"
#include "archive/archive_comment.h"
#include "archive/archive_reader.h"
#include "base/charset.h"
#include "extract/extractor.h"
#include "fuzz/silent_ui.h"

namespace {

const char* ArchivePath() {
    static char path[64];
    if (path[0] == 0)
        snprintf(path, sizeof path, "/tmp/kivsfx-fuzz-%d.kiv", static_cast<int>(getpid()));
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static SilentUi ui;
    RunState& run = startFuzzRun(ui);
    FILE* f = fopen(ArchivePath(), "wb");
    if (f == nullptr) return 0;
    fwrite(data, 1, size, f);
    fclose(f);

    memset(&run, 0, sizeof run);
    {
        ArchiveReader reader;
        if (reader.open(ArchivePath(), nullptr) && reader.isArchive(true)) {
            GrowArray<uint8_t> comment;
            getComment(reader, comment);
        }
    }
    // One extractor for all inputs, as one run has one for all files: its window and model
    // heap are not mapped and cleared afresh for every input.
    static Extractor extractor(ui, run.replace);
    extractor.run(ArchivePath(), 'T');
    unlink(ArchivePath());
    return 0;
}
