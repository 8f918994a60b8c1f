// kivpack: makes Kiv archives and installers, lists and tests them.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "app/installer_ui.h"
#include "app/run_state.h"
#include "base/charset.h"
#include "tools/kivpack/archive_writer.h"
#include "tools/kivpack/list_command.h"
#include "tools/kivpack/progress_display.h"
#include "tools/kivpack/source_tree.h"
#include "tools/kivpack/stub_texts.h"
#include "tools/kivpack/test_command.h"
#include "tools/kivpack/translation.h"
#include "tools/kivpack/worker_pool.h"
#include "ui/headless_ui.h"

namespace {

const char kUsage[] =
    "Usage:\n"
    "  kivpack create [options] -o OUT [-C DIR] PATH...\n"
    "  kivpack list [-v] [--comment] [--json] [--codepage N] ARCHIVE\n"
    "  kivpack test [-v] [-q] [--codepage N] ARCHIVE\n"
    "  kivpack messages STUB\n"
    "\n"
    "create packs files and folders (recursively) into a Kiv archive, or into an\n"
    "installer when --sfx is given. PATHs are relative to DIR (default: the current\n"
    "folder) and are stored under those relative names; '.' packs DIR's contents.\n"
    "\n"
    "Options of create:\n"
    "  -o OUT            the archive or installer to write (replaced atomically)\n"
    "  -C DIR            take PATHs relative to DIR\n"
    "  --sfx STUB        write the installer stub STUB first, then the archive\n"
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
    "                    SOURCE_DATE_EPOCH does the same when --mtime is absent\n"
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
    "Names are printed in UTF-8, from their UTF-16 form where the archive has one.\n"
    "  --codepage N      the ANSI code page of the systems the archive is for (default\n"
    "                    1250): the comment is read in it, names without UTF-16 in the\n"
    "                    OEM code page that goes with it (852 for 1250, 850 for 1252 ...)\n"
    "Both exit with the installer's exit codes: 0 success, 1 warning (such as a name\n"
    "the installer would refuse, or a file that is no archive), 2 read error,\n"
    "3 damaged data, 6 cannot open.\n"
    "messages prints every text of STUB beside itself: a translator's starting file.\n"
    "\n"
    "The same inputs give the same bytes: entries are sorted by name. Times are\n"
    "stored as local time; set TZ as well for identical output on other machines.\n";

int Fail(const std::string& message) {
    fprintf(stderr, "kivpack: %s\n", message.c_str());
    return 2;
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out) {
    FILE* f = fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    uint8_t buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
    const bool ok = !ferror(f);
    fclose(f);
    return ok;
}

int Create(int argc, char** argv) {
    PackOptions options;
    options.level = 3;
    options.threads = WorkerPool::CoreCount();
    std::string output, base, stub, commentFile, messagesFile;
    std::vector<std::string> paths;
    bool haveMtime = false;
    uint64_t mtime = 0;
    bool quiet = false, verbose = false;
    for (int i = 0; i < argc; i++) {
        const std::string a = argv[i];
        auto value = [&](const char* what) -> const char* {
            if (i + 1 >= argc) return nullptr;
            (void)what;
            return argv[++i];
        };
        if (a.size() > 2 && a.compare(0, 2, "-j") == 0) {  // -jN
            char* end;
            const long n = strtol(a.c_str() + 2, &end, 10);
            if (*end != 0 || n < 1 || n > 64) return Fail("-j needs 1 to 64 threads");
            options.threads = static_cast<int>(n);
        } else if (a == "-o" || a == "-C" || a == "--sfx" || a == "--comment" || a == "--mtime" ||
                   a == "--messages" || a == "-j") {
            const char* v = value(a.c_str());
            if (v == nullptr) return Fail(a + " needs a value");
            if (a == "-o") output = v;
            if (a == "-C") base = v;
            if (a == "--sfx") stub = v;
            if (a == "--comment") commentFile = v;
            if (a == "--messages") messagesFile = v;
            if (a == "-j") {
                char* end;
                const long n = strtol(v, &end, 10);
                if (*end != 0 || n < 1 || n > 64) return Fail("-j needs 1 to 64 threads");
                options.threads = static_cast<int>(n);
            }
            if (a == "--mtime") {
                char* end;
                mtime = strtoull(v, &end, 10);
                if (*end != 0 || *v == 0) return Fail("--mtime needs whole seconds");
                haveMtime = true;
            }
        } else if (a == "-q" || a == "-v") {
            (a == "-q" ? quiet : verbose) = true;
        } else if (a == "--solid") {
            options.solid = true;
        } else if (a == "--ppm" || a.rfind("--ppm=", 0) == 0) {
            options.ppmForced = true;
            if (a.size() > 6) {
                int order = 0, megabytes = 0;
                char end = 0;
                if (sscanf(a.c_str() + 6, "%d,%d%c", &order, &megabytes, &end) != 2 ||
                    !IsValidPpmOrder(order) || megabytes < 1 || megabytes > 256) {
                    return Fail(
                        "--ppm=ORDER,MB needs an order of 2 to 16 or 19, 22 ... 64, "
                        "and 1 to 256 MB");
                }
                options.ppmOrder = order;
                options.ppmMegabytes = megabytes;
            }
        } else if (a.size() == 3 && a[0] == '-' && a[1] == 'm' && a[2] >= '0' && a[2] <= '5') {
            options.level = a[2] - '0';
        } else if (!a.empty() && a[0] == '-' && a != "-") {
            return Fail("unknown option " + a);
        } else {
            paths.push_back(a);
        }
    }
    if (output.empty()) return Fail("create needs -o OUT");
    if (paths.empty()) return Fail("create needs at least one PATH");
    if (!haveMtime) {
        if (const char* epoch = getenv("SOURCE_DATE_EPOCH")) {
            char* end;
            mtime = strtoull(epoch, &end, 10);
            if (*end != 0 || *epoch == 0) return Fail("SOURCE_DATE_EPOCH must be whole seconds");
            haveMtime = true;
        }
    }
    if (!commentFile.empty()) {
        if (!ReadWholeFile(commentFile, options.comment)) return Fail("cannot read " + commentFile);
        if (options.comment.size() >= 0x4000000) return Fail("the comment is too long");
        options.hasComment = !options.comment.empty();
    }
    std::vector<uint8_t> stubBytes;
    if (!stub.empty() && !ReadWholeFile(stub, stubBytes)) return Fail("cannot read " + stub);
    std::string messages;
    if (!messagesFile.empty()) {
        std::vector<uint8_t> text;
        std::string error;
        if (stub.empty()) return Fail("--messages needs --sfx STUB");
        if (!ReadWholeFile(messagesFile, text)) return Fail("cannot read " + messagesFile);
        if (!MakeMessagesBlock(messagesFile, std::string(text.begin(), text.end()), stubBytes,
                               messages, error)) {
            return Fail(error);
        }
    }

    std::vector<PackEntry> entries;
    std::string error;
    if (!CollectEntries(base, paths, entries, error)) return Fail(error);
    if (haveMtime) {
        for (PackEntry& e : entries) e.modified = 116444736000000000ULL + mtime * 10000000ULL;
    }

    // Written under a temporary name and renamed at the end: a failure never leaves a
    // half archive under the output name.
    const std::string temporary = output + ".kivpack-tmp";
    FILE* out = fopen(temporary.c_str(), "wb");
    if (out == nullptr) return Fail("cannot create " + temporary);
    bool ok = stubBytes.empty() || fwrite(stubBytes.data(), 1, stubBytes.size(), out) ==
                                       stubBytes.size();
    ok = ok && fwrite(messages.data(), 1, messages.size(), out) == messages.size();
    ArchiveWriter writer(out, options);
    uint64_t totalBytes = 0;
    for (const PackEntry& e : entries) totalBytes += e.size;
    ProgressDisplay progress(totalBytes, !quiet && ProgressDisplay::StderrIsTerminal());
    writer.setProgress([&progress](uint64_t done) { progress.update(done); });
    ok = ok && writer.writeStart();
    for (const PackEntry& e : entries) {
        if (!ok) break;
        if (verbose) {
            progress.clear();
            printf("%s\n", e.archivedName.c_str());
        }
        ok = writer.writeEntry(e);
    }
    ok = ok && writer.writeEnd();
    progress.clear();
    const std::string why = writer.error()[0] ? writer.error() : "cannot write " + temporary;
    if (fclose(out) != 0) ok = false;
    if (!ok) {
        remove(temporary.c_str());
        return Fail(why);
    }
    remove(output.c_str());
    if (rename(temporary.c_str(), output.c_str()) != 0) {
        remove(temporary.c_str());
        return Fail("cannot rename " + temporary + " to " + output);
    }
    return 0;
}

int PrintTemplate(const char* stubName) {
    std::vector<uint8_t> stub;
    StubTexts texts;
    std::string error;
    if (!ReadWholeFile(stubName, stub)) return Fail(std::string("cannot read ") + stubName);
    if (!ReadStubTexts(stub, texts, error)) return Fail(std::string(stubName) + ": " + error);
    fputs(TranslationTemplate(texts).c_str(), stdout);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    InitLeadBytes();
    static HeadlessUi ui;
    SetInstallerUi(&ui);
    InstallRunHooks();
    if (argc < 2 || strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0) {
        fputs(kUsage, argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    const std::string command = argv[1];
    if (command == "create") return Create(argc - 2, argv + 2);
    if (command == "messages" && argc == 3) return PrintTemplate(argv[2]);
    if (command == "list") return ListCommand(argc - 2, argv + 2);
    if (command == "test") return TestCommand(argc - 2, argv + 2);
    fputs(kUsage, stderr);
    return 2;
}
