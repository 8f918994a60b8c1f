// kivpack: makes Kiv archives and installers, lists, tests and extracts them.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "app/run_hooks.h"
#include "app/run_state.h"
#include "base/charset.h"
#include "tools/kivpack/create/create_command.h"
#include "tools/kivpack/inspect/extract_command.h"
#include "tools/kivpack/inspect/list_command.h"
#include "tools/kivpack/inspect/test_command.h"
#include "tools/kivpack/stub/stub_texts.h"
#include "tools/kivpack/stub/translation.h"
#include "tools/kivpack/support/whole_file.h"
#include "ui/headless_ui.h"

namespace {

const char kUsage[] =
    "Usage:\n"
    "  kivpack create [options] -o OUT [-C DIR] PATH...\n"
    "  kivpack list [-v] [--comment] [--json] [--codepage N] ARCHIVE\n"
    "  kivpack test [-v] [-q] [--codepage N] ARCHIVE\n"
    "  kivpack extract [-v] [-q] [-C DIR] [--codepage N] ARCHIVE\n"
    "  kivpack messages STUB\n"
    "  kivpack --help | --version\n"
    "\n"
    "create packs files and folders (recursively) into a Kiv archive, or into an\n"
    "installer when --sfx is given. PATHs are relative to DIR (default: the current\n"
    "folder) and are stored under those relative names; '.' packs DIR's contents.\n"
    "Symbolic links are followed: the file or folder they point to is packed under\n"
    "the link's name. A dangling link, a FIFO, a socket or a device is skipped with a\n"
    "warning. Names Windows cannot create (a backslash, <>:\"|?*, a control character,\n"
    "CON, PRN, AUX, NUL, COM1..9, LPT1..9 with any extension, a trailing dot or\n"
    "blank, two names in a folder that differ only in case) are refused, all listed.\n"
    "\n"
    "Options of create:\n"
    "  -o OUT            the archive or installer to write (replaced atomically; an\n"
    "                    installer is made executable); never one of the inputs nor\n"
    "                    inside a folder being packed\n"
    "  -C DIR            take PATHs relative to DIR\n"
    "  --exclude PATTERN leave out what matches the shell glob PATTERN, a folder with\n"
    "                    its contents (repeatable): a PATTERN with '/' is matched\n"
    "                    against the path relative to DIR, one without against each\n"
    "                    name; '*' and '?' never match '/'; a trailing '/' matches\n"
    "                    folders only\n"
    "  --rename-invalid  rename names Windows cannot create instead of refusing them:\n"
    "                    bad characters become '_', '_' follows a reserved name or a\n"
    "                    trailing dot or blank, a case clash gets a \"~2\" suffix\n"
    "  --sfx STUB        write the installer stub STUB (kivsfx.exe) first, then the\n"
    "                    archive; a file that is no kivsfx stub is refused\n"
    "  --installer       the same with the stub kivpack was installed with\n"
    "                    (share/kivsfx/kivsfx.exe; $KIVSFX_STUB names another)\n"
    "  --comment FILE    the install script: FILE's bytes become the archive comment\n"
    "  --messages FILE   translate the installer's texts: FILE (UTF-8) gives each text\n"
    "                    of STUB beside its translation; needs --sfx\n"
    "  --solid           one compression window across all files\n"
    "  -m0 ... -m5       -m0 stores, -m1 fastest ... -m5 smallest (default -m3)\n"
    "  --ppm[=ORDER,MB]  code every file with the text model (order 2..16 or 19, 22 ... 64,\n"
    "                    default 6;\n"
    "                    MB of model memory the installer needs, 1..256, default 16);\n"
    "                    without it, levels 3 to 5 try the model on text files and\n"
    "                    keep it where it is smaller\n"
    "  --mtime SECONDS   store this time (seconds since 1970, UTC) for every entry;\n"
    "                    SOURCE_DATE_EPOCH does the same when --mtime is absent;\n"
    "                    the installer's times run from 1980 to 2107: earlier and\n"
    "                    later times are stored as the first or last it can hold\n"
    "  -j N              parse on N threads (default: one per core); the output is the\n"
    "                    same for any N\n"
    "  -v                print each entry's name as it is packed\n"
    "  -q                no progress line (it is shown only when stderr is a terminal)\n"
    "\n"
    "list prints the entries of an archive or installer: size, packed size, ratio,\n"
    "date and time as stored, attributes (D folder, R read-only, H hidden, S system,\n"
    "A archive), method, CRC and name, then the totals.\n"
    "  -v, --comment     show the archive comment (the install script) too\n"
    "  --json            one JSON document instead: the entries, the totals, the comment\n"
    "test decodes every file with the installer's code and checks its CRC and size\n"
    "without writing anything, then prints a summary (entries, bytes, errors).\n"
    "  -v                a line for each entry\n"
    "  -q                no progress line\n"
    "extract writes the files and folders of an archive or installer with the\n"
    "installer's code, without running the installer (its script, which list\n"
    "--comment shows, is not run): the same names refused, times and attributes set,\n"
    "damaged files deleted; a file that exists already is kept (exit code 1).\n"
    "  -C DIR            into the existing folder DIR (default: the current folder);\n"
    "                    nothing is written outside it\n"
    "  -v, -q            as for test\n"
    "Names are printed in UTF-8, from their UTF-16 form where the archive has one.\n"
    "  --codepage N      the ANSI code page of the systems the archive is for (default\n"
    "                    1250): the comment is read in it, names without UTF-16 in the\n"
    "                    OEM code page that goes with it (852 for 1250, 850 for 1252 ...)\n"
    "                    extract names files so on Linux; on Windows the system's own\n"
    "                    code page decides, as it would for the installer\n"
    "All three exit with the installer's exit codes: 0 success, 1 warning (such as a\n"
    "name the installer would refuse, or a file that is no archive), 2 read error or\n"
    "bad usage, 3 damaged data, 5 write error, 6 cannot open, 8 out of memory, 9 a\n"
    "file or folder cannot be created, 255 interrupted (the file being written is\n"
    "deleted).\n"
    "messages prints every text of STUB beside itself: a translator's starting file.\n"
    "\n"
    "Exit codes of create and messages: 0 success; 1 written with warnings (skipped\n"
    "files, renamed names, a name too long for the installer); 2 error or bad usage,\n"
    "nothing written. An interrupted create (SIGINT, SIGTERM, SIGHUP; Ctrl+C on\n"
    "Windows) leaves no file behind and ends by that signal.\n"
    "\n"
    "The same inputs give the same bytes: entries are sorted by name. Times are\n"
    "stored as local time; set TZ as well for identical output on other machines.\n";

int failWith(const std::string& message) {
    fprintf(stderr, "kivpack: %s\n", message.c_str());
    return 2;
}

int printTemplate(const char* stubName) {
    std::vector<uint8_t> stub;
    StubTexts texts;
    std::string error;
    if (!readWholeFile(stubName, stub, error)) return failWith(error);
    if (!readStubTexts(stub, texts, error)) return failWith(std::string(stubName) + ": " + error);
    fputs(translationTemplate(texts).c_str(), stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    InitLeadBytes();
    // The run of kivpack itself (test and extract make their own): its reports go to the
    // debug output.
    static RunState run;
    static HeadlessUi ui;
    installRunHooks(run, &ui);
    if (argc < 2 || strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0) {
        fputs(kUsage, argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    if (strcmp(argv[1], "--version") == 0) {
        printf("kivpack %s\n", KIVPACK_VERSION);
        return 0;
    }
    const std::string command = argv[1];
    if (command == "create") return createCommand(argc - 2, argv + 2);
    if (command == "messages" && argc == 3) return printTemplate(argv[2]);
    if (command == "list") return listCommand(argc - 2, argv + 2);
    if (command == "test") return testCommand(argc - 2, argv + 2);
    if (command == "extract") return extractCommand(argc - 2, argv + 2);
    if (command == "messages")
        return failWith("messages needs exactly one file (see kivpack --help)");
    return failWith((command[0] == '-' ? "unknown option " : "unknown command ") + command +
                    " (see kivpack --help)");
}
