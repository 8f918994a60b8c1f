/*
 * Parses the arguments of a single-archive command in one pass. Each word is matched first against
 * the command's switches, then against -C and --codepage (both take the next word), then refused
 * if it looks like an option, and otherwise taken as the one ARCHIVE. The first usage error ends
 * the pass: usageError prints it and returns the fatal exit code, which readArchiveArguments
 * stores in exitCode.
 */
#include "tools/kivpack/inspect/archive_arguments.h"

#include <stdio.h>
#include <string.h>

#include "base/exit_code.h"

int usageError(const std::string& message) {
    fprintf(stderr, "kivpack: %s\n", message.c_str());
    return static_cast<int>(ExitCode::FatalError);
}

bool readArchiveArguments(const char* command, int argc, char** argv,
                          std::initializer_list<ArchiveSwitch> switches, ArchiveArguments& out,
                          int& exitCode) {
    for (int i = 0; i < argc; i++) {
        const char* a = argv[i];
        const ArchiveSwitch* matched = nullptr;
        for (const ArchiveSwitch& s : switches) {
            // When two switches share a name, the last one listed wins.
            if (strcmp(a, s.name) == 0) matched = &s;
        }
        if (matched != nullptr) {
            *matched->on = true;
        } else if (out.takesFolder && strcmp(a, "-C") == 0) {
            // An empty word after -C is refused, just as a missing one is.
            if (i + 1 >= argc || argv[i + 1][0] == 0) {
                exitCode = usageError("-C needs a folder");
                return false;
            }
            out.folder = argv[++i];
        } else if (strcmp(a, "--codepage") == 0) {
            // A trailing --codepage fails on i + 1 >= argc before argv is read past its end.
            if (i + 1 >= argc || !parseCodePage(argv[++i], out.codePage)) {
                exitCode = usageError(kCodePageNeeded);
                return false;
            }
        } else if (a[0] == '-' && a[1] != 0) {
            exitCode = usageError(std::string("unknown option ") + a);
            return false;
        } else if (out.archiveName != nullptr) {
            exitCode = usageError(std::string(command) + " takes one ARCHIVE");
            return false;
        } else {
            out.archiveName = a;
        }
    }
    if (out.archiveName == nullptr) {
        exitCode = usageError(std::string(command) + " needs an ARCHIVE");
        return false;
    }
    return true;
}
