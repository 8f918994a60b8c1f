// The test: the installer's extraction, decoding and checking without writing.
#include "tools/kivpack/inspect/test_command.h"

#include <stdio.h>
#include <string.h>

#include <string>

#include "app/run_hooks.h"
#include "app/run_state.h"
#include "archive/archive_reader.h"
#include "base/error_report.h"
#include "base/exit_code.h"
#include "extract/extractor.h"
#include "extract/replace_policy.h"
#include "tools/kivpack/inspect/archive_arguments.h"
#include "tools/kivpack/inspect/extract_place.h"
#include "tools/kivpack/inspect/test_reporter.h"
#include "tools/kivpack/support/code_page_text.h"
#include "tools/kivpack/support/english_texts.h"
#include "tools/kivpack/support/error_printer.h"
#include "tools/kivpack/support/progress_display.h"

int testCommand(int argc, char** argv) {
    bool verbose = false, quiet = false;
    ArchiveArguments arguments;
    int exitCode;
    if (!readArchiveArguments("test", argc, argv, {{"-v", &verbose}, {"-q", &quiet}}, arguments,
                              exitCode)) {
        return exitCode;
    }
    const char* archiveName = arguments.archiveName;
    const uint32_t codePage = arguments.codePage;

    useEnglishTexts();
    // Its own run, for the handlers the installer's code calls (responsiveness and the
    // stop request, out of memory).
    static RunState run;
    installRunHooks(run, nullptr);
    ProgressDisplay progress(0, !quiet && ProgressDisplay::stderrIsTerminal());
    ErrorPrinter printer(&progress);
    setErrorSink(&printer);
    // The extraction says nothing of a file that is no archive: that is told first. It
    // reports what it finds itself, so this look keeps quiet.
    const std::string stableName = stableArchiveName(archiveName);
    bool opened = false, isArchive = false;
    if (!stableName.empty()) {
        ArchiveReader archive;
        printer.muted = true;
        opened = archive.openOrReport(stableName.c_str(), nullptr);
        isArchive = opened && archive.isArchive(true);
        printer.muted = false;
    }
    if (!opened) {
        fprintf(stderr, "kivpack: Cannot open %s\n", archiveName);  // in UTF-8 as given
        return static_cast<int>(ExitCode::OpenError);
    }
    if (!isArchive) {
        fprintf(stderr, "kivpack: %s is not an archive\n", archiveName);
        return static_cast<int>(ExitCode::Warning);
    }

    TestReporter reporter(stableName.c_str(), codePage, printer, progress, verbose);
    ReplacePolicy policy = {};
    Extractor extractor(reporter, policy);
    reporter.watch(&extractor);
    reporter.watchRun(&run);
    extractor.run(stableName.c_str(), 'T');
    progress.clear();
    printf("%s\n", reporter.summary().c_str());
    return static_cast<int>(gErrors.exitCode);
}
