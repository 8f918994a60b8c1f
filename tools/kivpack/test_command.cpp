// The test: the installer's extraction, decoding and checking without writing.
#include "tools/kivpack/test_command.h"

#include <stdio.h>

#include "app/installer_ui.h"
#include "app/run_state.h"
#include "base/exit_code.h"
#include "extract/extractor.h"

int TestCommand(int argc, char** argv) {
    if (argc != 1) {
        fputs("kivpack: test needs one ARCHIVE\n", stderr);
        return 2;
    }
    extractAll(argv[0], Ui(), gRun.replace, 'T');
    return static_cast<int>(gErrors.exitCode);
}
