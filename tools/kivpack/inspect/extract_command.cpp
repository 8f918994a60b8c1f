// The extraction of the installer, run by kivpack into a folder of the user's choice: the
// same names refused, times and attributes set and damaged files deleted as when the
// installer runs; its script is not run.
#include "tools/kivpack/inspect/extract_command.h"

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
#include "tools/kivpack/inspect/extract_reporter.h"
#include "tools/kivpack/support/code_page_text.h"
#include "tools/kivpack/support/english_texts.h"
#include "tools/kivpack/support/error_printer.h"
#include "tools/kivpack/support/progress_display.h"

namespace {

// The run of the extraction; the interrupt's handler reaches it only through this.
RunState* gInterruptedRun = nullptr;

// The installer's Cancel: the file being written is deleted at the next read or write,
// and the run ends with its exit code.
void requestStop() { gInterruptedRun->sessionState = SessionState::CancelRequested; }

}  // namespace

int extractCommand(int argc, char** argv) {
    bool verbose = false, quiet = false;
    ArchiveArguments arguments;
    arguments.takesFolder = true;
    int exitCode;
    if (!readArchiveArguments("extract", argc, argv, {{"-v", &verbose}, {"-q", &quiet}}, arguments,
                              exitCode)) {
        return exitCode;
    }
    const char* archiveName = arguments.archiveName;
    const uint32_t codePage = arguments.codePage;
    const std::string& folder = arguments.folder;

    useEnglishTexts();
    // Its own run: a stop request ends the extraction as the installer's Cancel does.
    static RunState run;
    installRunHooks(run, nullptr);
    ProgressDisplay progress(0, !quiet && ProgressDisplay::stderrIsTerminal());
    ErrorPrinter printer(&progress);
    setErrorSink(&printer);
    // The extraction says nothing of a file that is no archive: that is told first. It
    // reports what it finds itself, so this look keeps quiet.
    const std::string stableName = stableArchiveName(archiveName);
    bool isArchive = false;
    if (!stableName.empty()) {
        ArchiveReader archive;
        printer.muted = true;
        isArchive = archive.openOrReport(stableName.c_str(), nullptr) && archive.isArchive(true);
        printer.muted = false;
    }
    if (stableName.empty()) {
        fprintf(stderr, "kivpack: Cannot open %s\n", archiveName);  // in UTF-8 as given
        return static_cast<int>(ExitCode::OpenError);
    }
    if (!isArchive) {
        fprintf(stderr, "kivpack: %s is not an archive\n", archiveName);
        return static_cast<int>(ExitCode::Warning);
    }
    std::string error;
    if (!enterFolder(folder, error)) return usageError("-C " + folder + ": " + error);
    useSystemCodePages(codePage);
    gInterruptedRun = &run;
    stopOnInterrupt(requestStop);

    ExtractReporter reporter(stableName.c_str(), codePage, printer, progress, verbose);
    ReplacePolicy policy = {};
    Extractor extractor(reporter, policy);
    reporter.watch(&extractor);
    reporter.watchRun(&run);
    extractor.run(stableName.c_str(), 'X');
    progress.clear();
    if (run.sessionState != SessionState::Running) {
        setExitCode(ExitCode::UserBreak);
        return static_cast<int>(ExitCode::UserBreak);
    }
    printf("%s\n", reporter.summary().c_str());
    return static_cast<int>(gErrors.exitCode);
}
