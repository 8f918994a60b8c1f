// The kivpack compressor: encoder side of compression method 29 in its LZ form
// (Huffman-coded LZ77 with a 4 MB window, old distances, short matches, the low-distance
// repeat code, filter records for x86 code and delta-friendly data).
//
// Files are fed in pieces and packed in chunks: the data of a group (all files with
// --solid, else each file) are cut every chunkSize bytes, and each chunk is parsed on
// its own, with the 4 MB before it as history, on the worker pool's threads. The chunks
// are then coded in order into one stream by the block writer. The cuts depend on the
// data and the options alone, never on the number of threads, so the output is the same
// for any pool. Memory stays bounded: a few chunks and a match finder per thread.
// Non-solid, several small files share a chunk, each parsed without history.
//
// Output goes to the sink in file order: each file's packed bytes, starting on a fresh
// byte as the decoder expects (its bit reader restarts for every file) and ending with
// the end-of-file code, then fileDone(). Output of a file may come while later files are
// being fed. The decoder gets destSize = the file's size and is called as
//   unpack(29, solid) with solid = (opt.solid && this is not the first file of the group).
// In solid mode every file of the group must be archived as packed (a file stored
// instead would be missing from the decoder's window).
//
// What the stream contains: LZ blocks only (the alternative coder may replace a whole
// file's stream with its own); every file starts with a block header, except a solid
// continuation that keeps the tables in force when they code its first block at least
// as cheaply; new tables whenever the statistics change enough (end-of-block code with
// the new-tables bit, relative coding via bit 14 when shorter); the end-of-file code with
// bit 14 clear (the tables stay in force for the next solid file). Copies are at most
// 259 bytes long (kMaxMatch in lz_codes.h). Filter records start their block at the
// current window position (offset 0, no 0x40), give the block length when it differs
// from the filter number's last one, R[0] for delta, and the bytecode the first time a
// number is used; numbers are assigned per transform in order of first use and persist
// through a solid group.
//
// The class needs no exceptions: allocation failures of the standard containers abort.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <vector>

#include "pack/filter_encoder.h"

class WorkerPool;

// Another packed form of a whole file, tried on small files of a non-solid archive (the
// text model); the smaller form is kept. Runs on the workers, concurrently.
class AlternativeCoder {
public:
    virtual ~AlternativeCoder() = default;
    // Empty: no alternative for these data.
    virtual std::vector<uint8_t> code(const uint8_t* data, size_t size) const = 0;
};

struct LzOptions {
    // -m1 .. -m5; values outside 1..5 are clamped.
    //   1 fastest: hash chains of depth 4, greedy parsing
    //   2 fast:    hash chains of depth 12, lazy parsing
    //   3 normal:  hash chains of depth 48, lazy parsing
    //   4 good:    binary trees (depth 24), optimal parsing with adaptive prices,
    //              two decoder states kept per position
    //   5 best:    binary trees (depth 128), optimal parsing with adaptive prices,
    //              two decoder states kept per position (a third saved 0.2-0.3 %
    //              of the output for 12-24 % more time)
    int level = 3;
    // One window (and tables, distances, filters) across the files of the group.
    bool solid = false;
    // Detects x86 executables (E8 filter on their code sections) and delta-friendly data.
    bool filters = true;
    // Bytes of a group parsed as one piece. Part of the output's definition: the same data
    // and chunk size give the same bytes. Solid archives take chunkSizeFor() their size.
    size_t chunkSize = size_t(8) << 20;
    // Threads that parse the chunks; null: the caller's thread.
    WorkerPool* pool = nullptr;
    const AlternativeCoder* alternative = nullptr;
};

// The chunk size for a solid group of `groupBytes`: an even number of equal chunks near
// 12 MB (at least 1 MB each). Two threads end together, and each chunk's 4 MB of history,
// which its thread enters into the tables again, is a third of the chunk or less. Depends
// on the size alone, never on the threads.
size_t chunkSizeFor(uint64_t groupBytes);

class LzSink {
public:
    virtual ~LzSink() = default;
    virtual void packedBytes(const uint8_t* data, size_t size) = 0;
    virtual void fileDone() = 0;
};

class LzEncoder {
public:
    // Without a sink, the output is collected for compressFile().
    explicit LzEncoder(const LzOptions& options, LzSink* sink = nullptr);
    ~LzEncoder();
    LzEncoder(const LzEncoder&) = delete;
    LzEncoder& operator=(const LzEncoder&) = delete;

    // A file of `size` bytes, fed by write() and closed by endFile(). Filters come from the
    // detectors (when options.filters is set) or from filterList (specs that do not fit the
    // file are ignored); with a list, the file is held whole until endFile().
    void beginFile(uint64_t size, const std::vector<FilterSpec>* filterList = nullptr);
    void write(const uint8_t* data, size_t size);
    void endFile();
    // Codes everything fed so far; the sink then has every file.
    void finish();

    // One whole file, packed: beginFile, write, endFile and finish.
    std::vector<uint8_t> compressFile(const uint8_t* data, size_t size);
    std::vector<uint8_t> compressFile(const uint8_t* data, size_t size,
                                      const std::vector<FilterSpec>& filterList);

    // The next file starts a new solid group (as after construction).
    void reset();

    // True when the next file continues a solid group: its header must carry the solid
    // flag (the decoder is called with unpack(29, true)).
    bool continuesGroup() const;

    // The filters applied to the last file (after detection).
    const std::vector<FilterSpec>& lastFilters() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};
