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

void PrintTable(const ArchiveListing& listing, const char* archiveName, bool showComment) {
    printf("Archive %s", archiveName);
    if (listing.sfxOffset != 0) printf(", at offset %u", listing.sfxOffset);
    printf("%s\n", listing.solid ? ", solid" : "");
    if (showComment) {
        if (!listing.hasComment) {
            printf("Comment: none\n");
        } else {
            printf("Comment:\n%s", listing.comment.c_str());
            if (listing.comment.empty() || listing.comment.back() != '\n') printf("\n");
        }
    }
    printf("\n%s\n%s\n", ListHeaderLine().c_str(), ListRuleLine().c_str());
    for (const ListedEntry& e : listing.entries) printf("%s\n", ListEntryLine(e).c_str());
    printf("%s\n%s\n", ListRuleLine().c_str(), ListTotalsLine(listing.totals()).c_str());
}

}  // namespace

int ListCommand(int argc, char** argv) {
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

    UseEnglishTexts();
    ErrorPrinter printer(nullptr);
    SetErrorSink(&printer);
    const std::string stableName = StableArchiveName(archiveName);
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
        fputs(ListingJson(listing, archiveName).c_str(), stdout);
    } else {
        PrintTable(listing, archiveName, showComment);
    }
    return static_cast<int>(gErrors.exitCode);
}
