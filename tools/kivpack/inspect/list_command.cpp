// The listing: a table of the entries with their totals, or one JSON document.
#include "tools/kivpack/inspect/list_command.h"

#include <stdio.h>
#include <string.h>

#include <string>

#include "base/error_report.h"
#include "base/exit_code.h"
#include "tools/kivpack/inspect/archive_arguments.h"
#include "tools/kivpack/inspect/archive_listing.h"
#include "tools/kivpack/inspect/extract_place.h"
#include "tools/kivpack/inspect/list_table.h"
#include "tools/kivpack/inspect/listing_json.h"
#include "tools/kivpack/support/code_page_text.h"
#include "tools/kivpack/support/english_texts.h"
#include "tools/kivpack/support/error_printer.h"

namespace {

// Prints the archive line, then the comment if asked for, then the header, one line per entry and
// the totals between rule lines. For an archive at offset 1024 that is solid, the first line reads
// "Archive a.exe, at offset 1024, solid".
void printTable(const ArchiveListing& listing, const char* archiveName, bool showComment) {
    printf("Archive %s", archiveName);
    if (listing.sfxOffset != 0) printf(", at offset %u", listing.sfxOffset);
    printf("%s\n", listing.solid ? ", solid" : "");
    if (showComment) {
        if (!listing.hasComment) {
            printf("Comment: none\n");
        } else {
            printf("Comment:\n%s", listing.comment.c_str());
            // The comment is printed as stored, so a line feed is added only when it does not
            // already end in one; an empty comment gets a blank line.
            if (listing.comment.empty() || listing.comment.back() != '\n') printf("\n");
        }
    }
    printf("\n%s\n%s\n", listHeaderLine().c_str(), listRuleLine().c_str());
    for (const ListedEntry& e : listing.entries) printf("%s\n", listEntryLine(e).c_str());
    printf("%s\n%s\n", listRuleLine().c_str(), listTotalsLine(listing.totals()).c_str());
}

}  // namespace

// Resolves a stable name for the archive, reads the listing and prints it as JSON or as a table.
// Both -v and --comment set showComment, which only the table uses, since the JSON always carries
// the comment. Headings and messages show the user's archiveName, not the stable name.
int listCommand(int argc, char** argv) {
    bool json = false, showComment = false;
    ArchiveArguments arguments;
    int exitCode;
    if (!readArchiveArguments(
            "list", argc, argv,
            {{"-v", &showComment}, {"--comment", &showComment}, {"--json", &json}}, arguments,
            exitCode)) {
        return exitCode;
    }
    const char* archiveName = arguments.archiveName;
    const uint32_t codePage = arguments.codePage;

    useEnglishTexts();
    ErrorPrinter printer(nullptr);
    setErrorSink(&printer);
    const std::string stableName = stableArchiveName(archiveName);
    if (stableName.empty()) {
        fprintf(stderr, "kivpack: Cannot open %s\n", archiveName);  // in UTF-8 as given
        return static_cast<int>(ExitCode::OpenError);
    }
    ArchiveListing listing(codePage);
    switch (listing.read(stableName.c_str())) {
        case ArchiveListing::Outcome::CannotOpen:
            return static_cast<int>(ExitCode::OpenError);
        case ArchiveListing::Outcome::NotAnArchive:
            fprintf(stderr, "kivpack: %s is not an archive\n", archiveName);
            return static_cast<int>(ExitCode::Warning);
        case ArchiveListing::Outcome::Listed:
            break;
    }
    if (json) {
        fputs(listingJson(listing, archiveName).c_str(), stdout);
    } else {
        printTable(listing, archiveName, showComment);
    }
    // The exit code comes from gErrors, so errors reported during the read still count even though
    // the listing was printed.
    return static_cast<int>(gErrors.exitCode);
}
