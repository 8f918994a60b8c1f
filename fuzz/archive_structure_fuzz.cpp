// Whole archives mutated by their structure: header fields rewritten, blocks removed,
// duplicated, swapped, swallowed by the packed bytes of the block before or spliced from
// another archive, names replaced, with every header checksum repaired afterwards so that
// the damage gets past it. Each input is listed, tested and extracted, and checked for
// what once went wrong: a test creates nothing and claims no creation, the extraction
// meets no file the listing does not show, every file left behind has the size and CRC
// its header gives, and nothing is written outside the destination.
#include <dirent.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "app/run_state.h"
#include "archive/archive_reader.h"
#include "base/charset.h"
#include "base/crc32.h"
#include "base/exit_code.h"
#include "base/paths.h"
#include "base/strings.h"
#include "extract/extractor.h"
#include "fuzz/silent_ui.h"

// libFuzzer's own mutation; absent when the corpus is only replayed.
extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize)
    __attribute__((weak));

namespace {

using Bytes = std::vector<uint8_t>;
using Random = std::minstd_rand;

constexpr uint8_t kMarker[ArchiveReader::kMarkerSize] = {0x4B, 0x69, 0x76, 0x21, 0x1A, 0x07, 0x00};
// Archives whose files claim more than this are only tested, not written to disk.
constexpr uint64_t kMaxWritten = 8 << 20;

uint32_t getAt(const Bytes& d, size_t at, int width) {
    uint32_t v = 0;
    for (int i = width - 1; i >= 0; i--) v = v << 8 | (at + i < d.size() ? d[at + i] : 0);
    return v;
}

void putField(Bytes& d, size_t at, uint32_t v, int width) {
    for (int i = 0; i < width && at + i < d.size(); i++)
        d[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// One block as the reader walks it: the header at `start`, then `dataSize` packed bytes.
struct Block {
    size_t start;
    size_t headSize;
    uint64_t dataSize;
    uint8_t type;
    uint16_t flags;

    bool fileLike() const { return type == kFileHeader || type == kSubBlockHeader; }
    // Where the block ends, at most at the end of the input.
    size_t end(size_t size) const {
        const uint64_t e = start + headSize + dataSize;
        return e < size ? static_cast<size_t>(e) : size;
    }
};

// The blocks after the marker, found as the reader finds them, up to the first header
// that cannot be read (blocks after an end block included: a mutation may move them).
std::vector<Block> findBlocks(const Bytes& d) {
    std::vector<Block> blocks;
    const size_t limit =
        d.size() < ArchiveReader::kSearchSize + 16 ? d.size() : ArchiveReader::kSearchSize + 16;
    size_t pos = 0;
    while (pos + ArchiveReader::kMarkerSize <= limit &&
           memcmp(&d[pos], kMarker, ArchiveReader::kMarkerSize) != 0) {
        pos++;
    }
    if (pos + ArchiveReader::kMarkerSize > limit) return blocks;
    pos += ArchiveReader::kMarkerSize;
    while (pos + 7 <= d.size() && blocks.size() < 4096) {
        Block b{pos, getAt(d, pos + 5, 2), 0, d[pos + 2],
                static_cast<uint16_t>(getAt(d, pos + 3, 2))};
        if (b.headSize < 7) break;
        if (b.fileLike()) {
            b.dataSize = getAt(d, pos + 7, 4);
            if (b.flags & kFileLarge)
                b.dataSize |= static_cast<uint64_t>(getAt(d, pos + 32, 4)) << 32;
        } else if (b.type != kMainHeader && b.type != kEndHeader && b.type != kOldCommentHeader &&
                   (b.flags & kLongBlock)) {
            b.dataSize = getAt(d, pos + 7, 4);
        }
        blocks.push_back(b);
        if (b.end(d.size()) != b.start + b.headSize + b.dataSize) break;
        pos = b.end(d.size());
    }
    return blocks;
}

// Every header checksum as the reader computes it.
void repairChecksums(Bytes& d) {
    for (const Block& b : findBlocks(d)) {
        size_t checked = b.headSize;
        if (b.type == kOldCommentHeader || (b.type == kMainHeader && (b.flags & kMainComment))) {
            checked = 13;
        }
        if (checked > d.size() - b.start) checked = d.size() - b.start;
        if (checked < 3) continue;
        putField(d, b.start, Crc32::checksumOf(&d[b.start + 2], checked - 2) & 0xFFFF, 2);
    }
}

// A value for a field of `width` bytes that held `old`: borders, and sizes that once got
// past the reader.
uint32_t newValue(uint32_t old, int width, Random& rng, const Bytes& d, const Block& b) {
    const uint32_t small = 1 + rng() % 64;
    const uint32_t choices[] = {
        0,
        1,
        0xFFFFFFFF,
        old + 1,
        old - 1,
        old + small,
        old - small,
        old * 2,
        old * 2048 + small,                         // past what the data can give
        static_cast<uint32_t>(d.size() - b.start),  // all that is left of the archive
        0x7FFFFFFF,
        0x80000000,
        static_cast<uint32_t>(rng()),
    };
    const uint32_t v = choices[rng() % (sizeof choices / sizeof choices[0])];
    return width == 4 ? v : v & ((1u << (8 * width)) - 1);
}

void mutateField(Bytes& d, const Block& b, Random& rng) {
    struct Field {
        size_t offset;
        int width;
    };
    static const Field kFileFields[] = {{5, 2},  {7, 4},  {11, 4}, {15, 1}, {16, 4}, {20, 4},
                                        {24, 1}, {25, 1}, {26, 2}, {28, 4}, {32, 4}, {36, 4}};
    static const Field kOtherFields[] = {{5, 2}, {7, 4}};
    static const uint16_t kFlags[] = {0x0001, 0x0002, 0x0004, 0x0008, 0x0010, 0x00E0, 0x0020,
                                      0x0100, 0x0200, 0x0400, 0x0800, 0x1000, 0x4000, 0x8000};
    static const uint8_t kTypes[] = {0x73, 0x74, 0x75, 0x76, 0x79, 0x7A, 0x7B, 0x70};
    switch (rng() % 4) {
        case 0:
            putField(d, b.start + 3, b.flags ^ kFlags[rng() % (sizeof kFlags / sizeof kFlags[0])],
                     2);
            return;
        case 1:
            if (rng() % 4 == 0) {
                d[b.start + 2] = kTypes[rng() % sizeof kTypes];
                return;
            }
            break;
        default:
            break;
    }
    const Field f = b.fileLike() ? kFileFields[rng() % (sizeof kFileFields / sizeof kFileFields[0])]
                                 : kOtherFields[rng() % 2];
    putField(d, b.start + f.offset,
             newValue(getAt(d, b.start + f.offset, f.width), f.width, rng, d, b), f.width);
}

// The name field of a file header replaced, sizes adjusted.
void replaceName(Bytes& d, const Block& b, Random& rng) {
    static const char* const kNames[] = {
        ".",         "..",  "a\\..",       "x\\..\\..", "..\\..\\up.txt",
        "C:\\c.txt", "C:",  "\\\\s\\h\\u", "/abs.txt",  "d\\",
        "",          "con", "a\\b\\c.txt", "a.txt",     "a.txt ",
        "a?.txt",    "\\",  "...",
    };
    const size_t nameAt = b.start + ((b.flags & kFileLarge) ? 40 : 32);
    const size_t nameSize = getAt(d, b.start + 26, 2);
    if (b.headSize < 32 || nameAt + nameSize > b.start + b.headSize ||
        nameAt + nameSize > d.size()) {
        return;
    }
    std::string name = kNames[rng() % (sizeof kNames / sizeof kNames[0])];
    if (rng() % 8 == 0) name.assign(1 + rng() % 1100, 'n');
    const size_t headSize = b.headSize - nameSize + name.size();
    if (headSize > 0xFFFF) return;
    d.erase(d.begin() + nameAt, d.begin() + nameAt + nameSize);
    d.insert(d.begin() + nameAt, name.begin(), name.end());
    putField(d, b.start + 26, static_cast<uint32_t>(name.size()), 2);
    putField(d, b.start + 5, static_cast<uint32_t>(headSize), 2);
    if (rng() % 2) putField(d, b.start + 3, b.flags & ~kFileUnicode, 2);
}

// The CRC of a stored file set to that of the bytes it gives, so that damage to its other
// fields is judged by its size alone.
void matchStoredCrc(Bytes& d, const Block& b) {
    const size_t dataAt = b.start + b.headSize;
    if (!b.fileLike() || b.headSize < 32 || dataAt > d.size()) return;
    uint64_t n = getAt(d, b.start + 11, 4);
    if (n > b.dataSize) n = b.dataSize;
    if (n > d.size() - dataAt) n = d.size() - dataAt;
    putField(d, b.start + 16, Crc32::checksumOf(d.data() + dataAt, static_cast<size_t>(n)), 4);
}

void mutateOnce(Bytes& d, size_t maxSize, Random& rng) {
    const std::vector<Block> blocks = findBlocks(d);
    if (blocks.empty() || rng() % 5 == 0) {
        if (LLVMFuzzerMutate == nullptr) return;
        const size_t size = d.size();
        d.resize(maxSize > size ? maxSize : size);
        d.resize(LLVMFuzzerMutate(d.data(), size, d.size()));
        return;
    }
    const size_t i = rng() % blocks.size();
    const Block& b = blocks[i];
    const size_t end = b.end(d.size());
    switch (rng() % 9) {
        case 0:
        case 1:
        case 2:
            mutateField(d, b, rng);
            break;
        case 3:  // removed
            d.erase(d.begin() + b.start, d.begin() + end);
            break;
        case 4: {  // duplicated
            const Bytes copy(d.begin() + b.start, d.begin() + end);
            d.insert(d.begin() + end, copy.begin(), copy.end());
            break;
        }
        case 5:  // swapped with the next one
            if (i + 1 < blocks.size()) {
                const size_t nextEnd = blocks[i + 1].end(d.size());
                std::rotate(d.begin() + b.start, d.begin() + end, d.begin() + nextEnd);
            }
            break;
        case 6:  // the next block swallowed into this one's packed bytes, now and then a folder's
            if (b.fileLike() && i + 1 < blocks.size()) {
                putField(d, b.start + 7,
                         getAt(d, b.start + 7, 4) + blocks[i + 1].end(d.size()) - end, 4);
                if (rng() % 2) putField(d, b.start + 3, b.flags | kFileDirectoryMask, 2);
            }
            break;
        case 7:
            replaceName(d, b, rng);
            break;
        default:
            if (rng() % 2) {
                matchStoredCrc(d, b);
            } else {
                d.resize(b.start + rng() % (end - b.start + 1));  // cut inside this block
            }
            break;
    }
}

// The name the extraction announces for a file header, made as extractCurrentFile makes it:
// OEM to ANSI, the UTF-16 form when it converts to a valid name, unsafe prefixes removed.
std::string announcedName(const FileHeader& h) {
    char name[1024];
    OemToAnsi(h.name, name);
    if (h.flags & kFileUnicode) {
        char16_t wide[1024];
        StripUnsafePrefix(h.wideName, wide);
        char converted[1024];
        if (ToNarrow(wide, converted, sizeof converted) > 0 && IsValidFileName(converted)) {
            CopyString(name, converted);
        }
    }
    StripUnsafePrefix(name, name);
    return name;
}

struct Listed {
    std::string name;
    uint64_t unpSize;
    uint32_t crc;
    bool directory;
};

class WatchingUi : public SilentUi {
public:
    bool announceFile(const char* name, bool) override {
        announced.push_back(name);
        return true;
    }
    std::vector<std::string> announced;
};

[[noreturn]] void failWith(const char* what, const std::string& detail) {
    fprintf(stderr, "archive_structure_fuzz: %s: %s\n", what, detail.c_str());
    abort();
}

// Every announced file was met, in the same order, by the listing's walk.
void checkAnnouncedWereListed(const std::vector<std::string>& announced,
                              const std::vector<Listed>& listed) {
    size_t next = 0;
    for (const std::string& name : announced) {
        while (next < listed.size() && listed[next].name != name) next++;
        if (next == listed.size()) failWith("extracted but not listed", name);
        next++;
    }
}

// Calls `visit` with the path of every entry below `dir` (folders after their contents).
template <typename Visit>
void walkBlocks(const std::string& dir, const Visit& visit) {
    chmod(dir.c_str(), 0700);  // a folder's stored attributes may have made it read-only
    DIR* d = opendir(dir.c_str());
    if (d == nullptr) return;
    std::vector<std::string> names;
    while (dirent* e = readdir(d)) {
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    }
    closedir(d);
    for (const std::string& name : names) {
        const std::string path = dir + "/" + name;
        struct stat st;
        if (lstat(path.c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) walkBlocks(path, visit);
        visit(path, st);
    }
}

std::vector<std::string> listEntries(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
                names.push_back(e->d_name);
        }
        closedir(d);
    }
    return names;
}

// Every file left in the destination has the size and CRC of a listed file.
void checkFilesLeft(const std::string& dest, const std::vector<Listed>& listed) {
    walkBlocks(dest, [&](const std::string& path, const struct stat& st) {
        if (S_ISDIR(st.st_mode)) return;
        if (!S_ISREG(st.st_mode)) failWith("not a file or folder", path);
        Bytes data(static_cast<size_t>(st.st_size));
        FILE* f = fopen(path.c_str(), "rb");
        if (f == nullptr || fread(data.data(), 1, data.size(), f) != data.size()) {
            failWith("unreadable", path);
        }
        fclose(f);
        const uint32_t crc = Crc32::checksumOf(data.data(), data.size());
        for (const Listed& l : listed) {
            if (!l.directory && l.unpSize == data.size() && l.crc == crc) return;
        }
        failWith("a file no header describes was left", path);
    });
}

void removeTree(const std::string& dir) {
    walkBlocks(dir, [](const std::string& path, const struct stat& st) {
        if (S_ISDIR(st.st_mode)) {
            rmdir(path.c_str());
        } else {
            unlink(path.c_str());
        }
    });
}

struct Places {
    std::string home, archive, jail, outer, dest;
};
Places gPlaces;

void removePlaces() {
    removeTree(gPlaces.jail);
    rmdir(gPlaces.jail.c_str());
    unlink(gPlaces.archive.c_str());
}

// The archive beside a jail: jail/outer/dest is the destination, and nothing but "outer" and
// "dest" may appear above it. Memory-backed when the system has it; removed at the exit.
const Places& GetPlaces() {
    Places& places = gPlaces;
    if (places.jail.empty()) {
        char here[4096];
        if (getcwd(here, sizeof here) == nullptr) abort();
        places.home = here;
        const std::string root = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        places.jail = root + "/kivsfx-structure-" + std::to_string(getpid());
        places.archive = places.jail + ".kiv";
        places.outer = places.jail + "/outer";
        places.dest = places.outer + "/dest";
        mkdir(places.jail.c_str(), 0700);
        mkdir(places.outer.c_str(), 0700);
        atexit(removePlaces);
    }
    return places;
}

}  // namespace

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize,
                                          unsigned int seed) {
    Random rng(seed);
    Bytes d(data, data + size);
    for (int rounds = 1 + rng() % 3; rounds > 0; rounds--) mutateOnce(d, maxSize, rng);
    if (rng() % 16 != 0) repairChecksums(d);  // now and then a header keeps a wrong one
    if (d.size() > maxSize) d.resize(maxSize);
    if (!d.empty()) memcpy(data, d.data(), d.size());
    return d.size();
}

// The blocks of one archive up to a block start, a run of another's blocks, then the rest
// of the first.
extern "C" size_t LLVMFuzzerCustomCrossOver(const uint8_t* data1, size_t size1,
                                            const uint8_t* data2, size_t size2, uint8_t* out,
                                            size_t maxOutSize, unsigned int seed) {
    Random rng(seed);
    const Bytes a(data1, data1 + size1), b(data2, data2 + size2);
    const std::vector<Block> blocksA = findBlocks(a), blocksB = findBlocks(b);
    if (blocksA.empty() || blocksB.empty()) return 0;
    const size_t cut = blocksA[rng() % blocksA.size()].start;
    const size_t first = rng() % blocksB.size();
    const size_t last = first + rng() % (blocksB.size() - first);
    Bytes d(a.begin(), a.begin() + cut);
    d.insert(d.end(), b.begin() + blocksB[first].start, b.begin() + blocksB[last].end(b.size()));
    d.insert(d.end(), a.begin() + cut, a.end());
    repairChecksums(d);
    if (d.size() > maxOutSize) d.resize(maxOutSize);
    memcpy(out, d.data(), d.size());
    return d.size();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static WatchingUi ui;
    RunState& run = startFuzzRun(ui);
    const Places& places = GetPlaces();
    FILE* f = fopen(places.archive.c_str(), "wb");
    if (f == nullptr) return 0;
    fwrite(data, 1, size, f);
    fclose(f);
    memset(&run, 0, sizeof run);

    // The walk kivpack list makes.
    std::vector<Listed> listed;
    uint64_t claimed = 0;
    bool refusedName = false;
    {
        ArchiveReader reader;
        if (reader.open(places.archive.c_str(), nullptr) && reader.isArchive(true)) {
            while (reader.readNextHeader() != 0 && reader.currentHeaderType != kEndHeader) {
                if (reader.currentHeaderType != kFileHeader) continue;
                const FileHeader& h = reader.fileHeader;
                listed.push_back({announcedName(h), h.unpSize, h.fileCrc, reader.isDirectory()});
                refusedName = refusedName || IsDotPathTail(listed.back().name.c_str());
                claimed += h.unpSize < kMaxWritten ? h.unpSize : kMaxWritten;
            }
        }
    }

    static Extractor extractor(ui, run.replace);
    mkdir(places.dest.c_str(), 0700);
    if (chdir(places.dest.c_str()) != 0) abort();
    // A test decodes what the extraction decodes and differs only where it would create:
    // one input in four, chosen by its bytes, is tested too, and every one with a name the
    // installer refuses or too large to be written.
    const bool alsoTest =
        (Crc32::checksumOf(data, size) & 3) == 0 || refusedName || claimed >= kMaxWritten;
    if (alsoTest) {
        ui.announced.clear();
        extractor.run(places.archive.c_str(), 'T');
        if (gErrors.exitCode == ExitCode::CreateError || gErrors.exitCode == ExitCode::WriteError) {
            failWith("a test claimed a creation", places.archive);
        }
        if (!listEntries(places.dest).empty())
            failWith("a test created", listEntries(places.dest)[0]);
        checkAnnouncedWereListed(ui.announced, listed);
    }

    if (claimed < kMaxWritten) {
        ui.announced.clear();
        extractor.run(places.archive.c_str(), 'X');
        checkAnnouncedWereListed(ui.announced, listed);
        if (listEntries(places.jail) != std::vector<std::string>{"outer"} ||
            listEntries(places.outer) != std::vector<std::string>{"dest"}) {
            failWith("written outside the destination", places.jail);
        }
        checkFilesLeft(places.dest, listed);
        removeTree(places.dest);
    }
    // Back where the fuzzer keeps its corpus, which may be named relative to it.
    if (chdir(places.home.c_str()) != 0) abort();
    unlink(places.archive.c_str());
    return 0;
}
