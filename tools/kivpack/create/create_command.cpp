/*
 * Runs the create command: parses the arguments, reads the comment, stub and messages, collects
 * the source tree and checks the output's place and the names, orders the entries, and writes
 * stub, messages block and archive into a temporary output. The temporary output is committed only
 * when everything succeeded and discarded otherwise. The exit code is 0, 1 when warnings were
 * printed, or 2 on an error.
 */
#include "tools/kivpack/create/create_command.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "pack/worker_pool.h"
#include "tools/kivpack/create/archive_writer.h"
#include "tools/kivpack/create/exclude_patterns.h"
#include "tools/kivpack/create/source_status.h"
#include "tools/kivpack/create/source_tree.h"
#include "tools/kivpack/create/temporary_output.h"
#include "tools/kivpack/create/windows_name_check.h"
#include "tools/kivpack/stub/installed_stub.h"
#include "tools/kivpack/stub/stub_mark_check.h"
#include "tools/kivpack/stub/translation.h"
#include "tools/kivpack/support/progress_display.h"
#include "tools/kivpack/support/whole_file.h"

namespace {

// The extension of an entry's name ("" for none), by which a solid archive orders its
// files, compared without regard to case.
std::string_view extensionOf(const PackEntry& e) {
    // The text after the last dot unless that dot lies in a folder name: "x.TXT" gives "TXT",
    // "a.b/c" and "name." give "", ".profile" gives "profile".
    const std::string_view name = e.archivedName;
    const size_t dot = name.rfind('.');
    const size_t slash = name.find_last_of("/\\");
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
        return {};
    }
    return name.substr(dot + 1);
}

// Byte order, ASCII letters in lower case.
bool extensionBefore(const PackEntry& a, const PackEntry& b) {
    // Only ASCII letters are folded; other bytes, UTF-8 ones included, compare by value.
    const auto lower = [](char c) {
        const unsigned char u = static_cast<unsigned char>(c);
        return u >= 'A' && u <= 'Z' ? u - 'A' + 'a' : u;
    };
    const std::string_view x = extensionOf(a), y = extensionOf(b);
    return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end(),
                                        [&](char p, char q) { return lower(p) < lower(q); });
}

// 1: packed with warnings; 2: nothing written.
constexpr int kExitWarnings = 1;
constexpr int kExitError = 2;
// The installer keeps a name, and the destination folder joined with it, in buffers of
// 1024 bytes with the terminator.
constexpr size_t kInstallerPathLimit = 1023;

// A message as the terminal may show it: control characters (in a name) escaped.
std::string printable(const std::string& text) {
    // Bytes below 32 and 127 become \xNN, a tab for example "\x09"; bytes from 128 pass, so UTF-8
    // names show as they are.
    std::string out;
    for (char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u >= 32 && u != 127) {
            out.push_back(c);
            continue;
        }
        char escaped[8];
        snprintf(escaped, sizeof escaped, "\\x%02X", u);
        out += escaped;
    }
    return out;
}

int failWith(const std::string& message) {
    fprintf(stderr, "kivpack: %s\n", printable(message).c_str());
    return kExitError;
}

void printWarning(const std::string& message) {
    fprintf(stderr, "kivpack: warning: %s\n", printable(message).c_str());
}

struct CreateArguments {
    PackOptions options;
    std::string output, base, stub, commentFile, messagesFile;
    std::vector<std::string> paths;
    ExcludePatterns excludes;
    bool renameInvalid = false;
    bool installer = false;  // the installed stub
    bool quiet = false;      // no progress line
    bool verbose = false;    // each entry's name as it is packed
    bool haveMtime = false;
    uint64_t mtime = 0;
};

// The whole text must be a decimal of 1..64: "" (end == text) and "4x" (*end != 0) are refused.
bool parseThreads(const char* text, PackOptions& options) {
    char* end;
    const long n = strtol(text, &end, 10);
    if (*end != 0 || end == text || n < 1 || n > 64) return false;
    options.threads = static_cast<int>(n);
    return true;
}

// An exit code for a mistake, 0 when the arguments are usable.
int parseArguments(int argc, char** argv, CreateArguments& args) {
    PackOptions& options = args.options;
    for (int i = 0; i < argc; i++) {
        const std::string a = argv[i];
        // "-j8" carries its value; a bare "-j" takes the next argument like the other value
        // options.
        if (a.size() > 2 && a.compare(0, 2, "-j") == 0) {  // -jN
            if (!parseThreads(a.c_str() + 2, options)) return failWith("-j needs 1 to 64 threads");
        } else if (a == "-o" || a == "-C" || a == "--sfx" || a == "--comment" || a == "--mtime" ||
                   a == "--messages" || a == "-j" || a == "--exclude") {
            if (i + 1 >= argc) return failWith(a + " needs a value");
            // The next argument is taken as the value even when it starts with '-'.
            const char* v = argv[++i];
            if (a == "-o") args.output = v;
            if (a == "-C") args.base = v;
            if (a == "--sfx") args.stub = v;
            if (a == "--comment") args.commentFile = v;
            if (a == "--messages") args.messagesFile = v;
            if (a == "--exclude") args.excludes.add(v);
            if (a == "-j" && !parseThreads(v, options)) return failWith("-j needs 1 to 64 threads");
            if (a == "--mtime") {
                char* end;
                args.mtime = strtoull(v, &end, 10);
                // An empty value or one followed by other text is refused.
                if (*end != 0 || *v == 0) return failWith("--mtime needs whole seconds");
                args.haveMtime = true;
            }
        } else if (a == "--solid") {
            options.solid = true;
        } else if (a == "--rename-invalid") {
            args.renameInvalid = true;
        } else if (a == "--installer") {
            args.installer = true;
        } else if (a == "-q" || a == "-v") {
            (a == "-q" ? args.quiet : args.verbose) = true;
        } else if (a == "--ppm" || a.rfind("--ppm=", 0) == 0) {
            options.ppmForced = true;
            // "--ppm=" is 6 characters, so bare --ppm keeps order 6 and 16 MB; the trailing %c
            // catches extra text, so "6,16x" makes 3 conversions and is refused.
            if (a.size() > 6) {
                int order = 0, megabytes = 0;
                char end = 0;
                if (sscanf(a.c_str() + 6, "%d,%d%c", &order, &megabytes, &end) != 2 ||
                    !isValidPpmOrder(order) || megabytes < 1 || megabytes > 256) {
                    return failWith(
                        "--ppm=ORDER,MB needs an order of 2 to 16 or 19, 22 ... 64, "
                        "and 1 to 256 MB");
                }
                options.ppmOrder = order;
                options.ppmMegabytes = megabytes;
            }
        } else if (a.size() == 3 && a[0] == '-' && a[1] == 'm' && a[2] >= '0' && a[2] <= '5') {
            options.level = a[2] - '0';
        } else if (!a.empty() && a[0] == '-' && a != "-") {
            return failWith("unknown option " + a + " of create (see kivpack --help)");
        } else {
            args.paths.push_back(a);
        }
    }
    if (args.output.empty()) return failWith("create needs -o OUT");
    if (args.paths.empty()) return failWith("create needs at least one PATH");
    // --installer finds the stub itself, so it cannot be given together with --sfx.
    if (args.installer) {
        if (!args.stub.empty()) return failWith("--installer and --sfx both name a stub: give one");
        std::string searched;
        args.stub = findInstalledStub(&searched);
        if (args.stub.empty())
            return failWith("no installed stub for --installer: looked at " + searched);
    }
    // The messages block is built against a stub's bytes, so it needs one.
    if (!args.messagesFile.empty() && args.stub.empty())
        return failWith("--messages needs --sfx STUB");
    // An explicit --mtime takes precedence over SOURCE_DATE_EPOCH.
    if (!args.haveMtime) {
        if (const char* epoch = getenv("SOURCE_DATE_EPOCH")) {
            char* end;
            args.mtime = strtoull(epoch, &end, 10);
            if (*end != 0 || *epoch == 0)
                return failWith("SOURCE_DATE_EPOCH must be whole seconds");
            args.haveMtime = true;
        }
    }
    return 0;
}

std::string joined(const std::string& folder, const std::string& name) {
    return folder.empty() ? name : folder + "/" + name;
}

// The output must be none of the inputs, and must not lie where it (or its temporary
// file) would be packed: false, with the reason in `error`.
bool checkOutputPlace(const CreateArguments& args, const SourceTree& tree, std::string& error) {
    // An output whose status reads as Failed is not looked for among the inputs.
    const SourceStatus output = readSourceStatus(args.output);
    std::string packedAs;
    if (output.kind != SourceStatus::Kind::Failed && tree.findFile(output, packedAs)) {
        error = "the output " + args.output + " is one of the inputs (" + tree.fullPath(packedAs) +
                "): packing it would overwrite it";
        return false;
    }
    const std::pair<const std::string*, const char*> others[] = {
        {&args.stub, "--sfx"},
        {&args.commentFile, "--comment"},
        {&args.messagesFile, "--messages"}};
    for (const auto& other : others) {
        if (!other.first->empty() && readSourceStatus(*other.first).sameFile(output)) {
            error = "the output " + args.output + " is the file given with " + other.second;
            return false;
        }
    }
    // "dist/app.exe" gives folder "dist/" and name "app.exe"; without a slash the folder is ".".
    const size_t slash = args.output.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : args.output.substr(0, slash + 1);
    const std::string name =
        slash == std::string::npos ? args.output : args.output.substr(slash + 1);
    std::string listed;
    // Refused when either the output's name or its ".kivpack-tmp" name inside a listed folder
    // would not be excluded, so both must be.
    if (!name.empty() && tree.findListedFolder(readSourceStatus(folder), listed) &&
        (!args.excludes.excludes(joined(listed, name), false) ||
         !args.excludes.excludes(joined(listed, name + ".kivpack-tmp"), false))) {
        error = "the output " + args.output + " lies in " + tree.fullPath(listed) +
                ", a folder being packed: it would be packed into itself (write it elsewhere, "
                "or --exclude it)";
        return false;
    }
    return true;
}

// Names Windows cannot create are refused, all of them listed, or renamed with a warning
// each; names too long for the installer are warned about. Then the names take their
// archived form. An exit code for a refusal, else 0.
int checkNames(std::vector<PackEntry>& entries, bool rename, int& warnings) {
    std::vector<std::string> paths;
    for (const PackEntry& e : entries) paths.push_back(e.archivedName);
    WindowsNameCheck check;
    // The names in paths after run, renamed or not, are the ones taken into the entries below.
    check.run(paths, rename);
    if (!rename && !check.findings().empty()) {
        fprintf(stderr,
                "kivpack: these names cannot be created on Windows (--rename-invalid renames "
                "them):\n");
        for (const WindowsNameCheck::Finding& f : check.findings()) {
            fprintf(stderr, "  %s\n", printable(f.path + ": " + f.problem).c_str());
        }
        return kExitError;
    }
    for (const WindowsNameCheck::Finding& f : check.findings()) {
        printWarning(f.path + ": " + f.problem + "; renamed to " + f.renamed);
        warnings++;
    }
    for (size_t i = 0; i < entries.size(); i++) {
        // At install time the destination is joined to the name, so a shorter name can still be
        // too long; only the name alone is checked here, and only as a warning.
        if (paths[i].size() > kInstallerPathLimit) {
            printWarning(paths[i] + ": the name is " + std::to_string(paths[i].size()) +
                         " bytes long; the installer cannot create paths of more than " +
                         std::to_string(kInstallerPathLimit) + " bytes, its destination included");
            warnings++;
        }
        // The archive keeps backslashes as separators.
        std::replace(paths[i].begin(), paths[i].end(), '/', '\\');
        entries[i].archivedName = paths[i];
    }
    return 0;
}

}  // namespace

int createCommand(int argc, char** argv) {
    CreateArguments args;
    // Defaults, overridden by the arguments: level 3 and one thread per core.
    args.options.level = 3;
    args.options.threads = WorkerPool::coreCount();
    if (const int code = parseArguments(argc, argv, args)) return code;
    PackOptions& options = args.options;
    std::string error;
    if (!args.commentFile.empty()) {
        if (!readWholeFile(args.commentFile, options.comment, error)) return failWith(error);
        // An empty comment file writes no comment subblock.
        if (options.comment.size() >= 0x4000000) return failWith("the comment is too long");
        options.hasComment = !options.comment.empty();
    }
    std::vector<uint8_t> stubBytes;
    if (!args.stub.empty()) {
        if (!readWholeFile(args.stub, stubBytes, error)) return failWith(error);
        if (!checkStubMark(stubBytes, error)) {
            return failWith(args.stub + " is not an installer stub of kivsfx: " + error);
        }
    }
    std::string messages;
    if (!args.messagesFile.empty()) {
        std::vector<uint8_t> text;
        if (!readWholeFile(args.messagesFile, text, error)) return failWith(error);
        // The messages block is built from the translation text and the stub's bytes.
        if (!makeMessagesBlock(args.messagesFile, std::string(text.begin(), text.end()), stubBytes,
                               messages, error)) {
            return failWith(error);
        }
    }

    SourceTree tree(args.base, args.excludes);
    if (!tree.collect(args.paths, error)) return failWith(error);
    // Comes after collect, as it looks the output up in the collected tree.
    if (!checkOutputPlace(args, tree, error)) return failWith(error);
    int warnings = 0;
    for (const std::string& w : tree.warnings) printWarning(w);
    warnings += static_cast<int>(tree.warnings.size());
    std::vector<PackEntry>& entries = tree.entries;
    if (const int code = checkNames(entries, args.renameInvalid, warnings)) return code;
    // Sorted by archived name, so the same inputs give the same bytes.
    std::stable_sort(entries.begin(), entries.end(), [](const PackEntry& a, const PackEntry& b) {
        return a.archivedName < b.archivedName;
    });
    // One window packs files of a kind better side by side: a solid archive holds its
    // folders first (the installer makes a file's folders as it needs them and gives the
    // folders their times at the end), then its files by extension, each kind in name order.
    if (options.solid && options.level > 0) {
        // Stable, so each group keeps the name order of the first sort: folders first among
        // themselves, then files by extension, e.g. "b.txt", "a.dll", "c.txt" become "a.dll",
        // "b.txt", "c.txt".
        std::stable_sort(entries.begin(), entries.end(),
                         [](const PackEntry& a, const PackEntry& b) {
                             if (a.isDirectory != b.isDirectory) return a.isDirectory;
                             return !a.isDirectory && extensionBefore(a, b);
                         });
    }
    if (args.haveMtime) {
        // Unix seconds in the system file time's 100-ns units, 10,000,000 per second, plus the
        // file time of the Unix epoch.
        for (PackEntry& e : entries) e.modified = 116444736000000000ULL + args.mtime * 10000000ULL;
    }

    // An installer is a program: executable where the system has the bit.
    TemporaryOutput output(args.output);
    FILE* out = output.create(!stubBytes.empty());
    if (out == nullptr) return failWith("cannot create " + args.output + ": " + strerror(errno));
    bool ok =
        stubBytes.empty() || fwrite(stubBytes.data(), 1, stubBytes.size(), out) == stubBytes.size();
    // The messages block sits between the stub and the archive.
    ok = ok && fwrite(messages.data(), 1, messages.size(), out) == messages.size();
    if (!ok) {
        error = "cannot write " + args.output + ": " + strerror(errno);
        output.discard();
        return failWith(error);
    }
    {
        uint64_t totalBytes = 0;
        // The sum of all entry sizes drives both the solid chunk size and the progress display.
        for (const PackEntry& e : entries) totalBytes += e.size;
        options.totalBytes = totalBytes;
        // Gone, with its threads, before the file is closed.
        ArchiveWriter writer(out, options);
        writer.setOutputName(args.output);
        ProgressDisplay progress(totalBytes, !args.quiet && ProgressDisplay::stderrIsTerminal());
        writer.setProgress([&progress](uint64_t done) { progress.update(done); });
        ok = writer.writeStart();
        for (const PackEntry& e : entries) {
            if (!ok) break;
            if (args.verbose) {
                // The progress line is cleared first so the name starts on a line of its own.
                progress.clear();
                printf("%s\n", e.archivedName.c_str());
            }
            ok = writer.writeEntry(e);
        }
        ok = ok && writer.writeEnd();
        progress.clear();
        // Copied while the writer exists, as error() points into its string.
        if (!ok) error = writer.error();
    }
    if (!ok) {
        // Discarded, so no partial archive takes the output's name.
        output.discard();
        return failWith(error);
    }
    if (!output.commit()) return failWith("cannot write " + args.output + ": " + strerror(errno));
    // Warnings still leave a complete archive, with exit code 1.
    return warnings > 0 ? kExitWarnings : 0;
}
