/*
 * Runs kivpack create. It parses the arguments into PackOptions and a list of paths, reads the
 * optional comment, self-extractor stub and messages files, and collects the entries under the
 * paths. Stub, messages block and archive are then written to OUT.kivpack-tmp, which is renamed to
 * OUT. Each error prints one "kivpack:" line through Fail and returns 2; success returns 0.
 */
#include "tools/kivpack/create_command.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "tools/kivpack/archive_writer.h"
#include "tools/kivpack/source_tree.h"
#include "tools/kivpack/translation.h"
#include "tools/kivpack/worker_pool.h"

namespace {

int Fail(const std::string& message) {
    fprintf(stderr, "kivpack: %s\n", message.c_str());
    return 2;
}

// Appends to `out` in 64 KiB reads rather than replacing it; false when the file cannot be opened
// or a read fails, in which case `out` may hold part of it.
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

}  // namespace

int CreateCommand(int argc, char** argv) {
    PackOptions options;
    options.level = 3;
    options.threads = WorkerPool::CoreCount();
    std::string output, base, stub, commentFile, messagesFile;
    std::vector<std::string> paths;
    bool haveMtime = false;
    uint64_t mtime = 0;
    // Options and paths may be mixed in any order; a value option consumes the next argument even
    // when it starts with '-', and a lone "-" is taken as a path.
    for (int i = 0; i < argc; i++) {
        const std::string a = argv[i];
        auto value = [&](const char* what) -> const char* {
            if (i + 1 >= argc) return nullptr;
            (void)what;
            return argv[++i];
        };
        // Only the attached form such as "-j8"; a bare "-j" has size 2 and takes its count from
        // the next argument below.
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
                // An empty value would leave end at its start and pass the *end test, so it is
                // refused separately.
                if (*end != 0 || *v == 0) return Fail("--mtime needs whole seconds");
                haveMtime = true;
            }
        } else if (a == "--solid") {
            options.solid = true;
        } else if (a == "--ppm" || a.rfind("--ppm=", 0) == 0) {
            // A bare "--ppm", or "--ppm=" with nothing after it, forces PPM with the default order
            // and memory.
            options.ppmForced = true;
            if (a.size() > 6) {
                int order = 0, megabytes = 0;
                char end = 0;
                // Exactly two conversions are required; the trailing %c matches only when extra
                // characters follow, so "8,64" passes and "8,64x" or "8" fails.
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
    // A --mtime given on the command line wins; SOURCE_DATE_EPOCH is read only without one.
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
        // An empty comment file is accepted but sets no comment.
        options.hasComment = !options.comment.empty();
    }
    std::vector<uint8_t> stubBytes;
    if (!stub.empty() && !ReadWholeFile(stub, stubBytes)) return Fail("cannot read " + stub);
    std::string messages;
    if (!messagesFile.empty()) {
        std::vector<uint8_t> text;
        std::string error;
        // Checked before any reading, since the messages block is built against the stub's bytes.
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
        // Every entry gets the same time: the seconds times 10000000, in 100-nanosecond units,
        // added to a fixed base.
        for (PackEntry& e : entries) e.modified = 116444736000000000ULL + mtime * 10000000ULL;
    }

    // Written under a temporary name and renamed at the end: a failure never leaves a
    // half archive under the output name.
    const std::string temporary = output + ".kivpack-tmp";
    FILE* out = fopen(temporary.c_str(), "wb");
    if (out == nullptr) return Fail("cannot create " + temporary);
    // Each later step runs only while ok is still true, so the first failure stops all further
    // writes.
    bool ok = stubBytes.empty() || fwrite(stubBytes.data(), 1, stubBytes.size(), out) ==
                                       stubBytes.size();
    ok = ok && fwrite(messages.data(), 1, messages.size(), out) == messages.size();
    ArchiveWriter writer(out, options);
    ok = ok && writer.writeStart();
    for (const PackEntry& e : entries) {
        if (!ok) break;
        ok = writer.writeEntry(e);
    }
    ok = ok && writer.writeEnd();
    // Taken before fclose, so a message from the writer, when it has one, is preferred over the
    // generic write error.
    const std::string why = writer.error()[0] ? writer.error() : "cannot write " + temporary;
    // fclose flushes buffered data, so its failure is a failed write too and discards the archive.
    if (fclose(out) != 0) ok = false;
    if (!ok) {
        remove(temporary.c_str());
        return Fail(why);
    }
    // The old output goes first so that the rename also succeeds where rename does not replace an
    // existing file.
    remove(output.c_str());
    if (rename(temporary.c_str(), output.c_str()) != 0) {
        remove(temporary.c_str());
        return Fail("cannot rename " + temporary + " to " + output);
    }
    return 0;
}
