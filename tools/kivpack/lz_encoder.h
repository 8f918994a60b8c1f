// The kivpack compressor: encoder side of compression method 29. Produces the LZ form of the stream only (no PPM blocks): Huffman-coded LZ77
// with a 4 MB window, block headers with delta/run coded tables, old distances,
// short matches, the low-distance repeat code, filter records (x86 E8/E9, delta).
//
// Usage:
//   LzOptions opt;            // level 1..5 (-m1..-m5), solid, filters
//   opt.level = 3;
//   LzEncoder enc(opt);
//   for each file: std::vector<uint8_t> packed = enc.compressFile(data, size);
//
// Each call returns the complete packed data of one file, starting on a fresh byte as
// the decoder expects (its bit reader restarts for every file) and ending with the
// end-of-file code. The decoder gets destSize = size and is called as
//   unpack(29, solid) with solid = (opt.solid && this is not the first file since
//   construction or reset()).
// The archive comment is decoded by a decoder of its own with solid = false: pack it
// with a separate non-solid encoder (or after reset() in a non-solid one).
// In solid mode every file of the group must go through compressFile, in order, and be
// archived as method 29 (a file stored instead would be missing from the decoder's
// window). In non-solid mode files are independent, and the archive writer may store
// a file whose packed size is not smaller than the file.
//
// Reuse one encoder for all files of an archive (call reset() where a new solid group
// starts): construction zeroes about 21 MB of match-finder tables (37 MB for -m4/-m5),
// while a new non-solid file or group costs nothing extra. The whole current file is
// held in memory (plus up to 4 MB of solid history).
//
// What the stream contains: LZ blocks only (never PPM); every file starts with a block
// header, except a solid continuation that keeps the tables in force when they code
// its first block at least as cheaply; new tables whenever the statistics change enough
// (end-of-block code with the new-tables bit, relative coding via bit 14 when shorter);
// the end-of-file code with bit 14 clear (the tables stay in force for the next solid
// file). Copies are at most 259 bytes long (see kMaxMatch in lz_encoder.cpp).
// Filter records start their block at the current window position (offset 0, no 0x40),
// give the block length when it differs from the filter number's last one, R[0] for
// delta, and the bytecode the first time a number is used; numbers are assigned per
// transform in order of first use and persist through a solid group.
//
// The class needs no exceptions: allocation failures of the standard containers abort.
// Not thread-safe; separate encoders are independent.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <vector>

#include "tools/kivpack/filter_encoder.h"

struct LzOptions {
    // -m1 .. -m5; values outside 1..5 are clamped.
    //   1 fastest: hash chains of depth 4, greedy parsing
    //   2 fast:    hash chains of depth 12, lazy parsing
    //   3 normal:  hash chains of depth 48, lazy parsing
    //   4 good:    binary trees (depth 24), optimal parsing with adaptive prices,
    //              two decoder states kept per position
    //   5 best:    binary trees (depth 128), optimal parsing with adaptive prices,
    //              three decoder states kept per position
    int level = 3;
    // One window (and tables, distances, filters) across the files of the group.
    bool solid = false;
    // Detects x86 executables (E8/E9 filter) and delta-friendly data.
    bool filters = true;
};

// A filter applied to a block of the file: the decoder runs it on bytes
// [start, start + length) of the file. Blocks must not overlap, except that several
// filters with the same start and length form a chain, run by the decoder in the
// order given (the encoder applies their inverses in reverse order).
// length: at most kivpack::filters::kMaxX86Block / kMaxDeltaBlock; channels only for Delta.
struct FilterSpec {
    kivpack::filters::Kind kind = kivpack::filters::Kind::X86E8E9;
    uint32_t start = 0;
    uint32_t length = 0;
    uint32_t channels = 0;
};

class LzEncoder {
public:
    explicit LzEncoder(const LzOptions& options);
    ~LzEncoder();
    LzEncoder(const LzEncoder&) = delete;
    LzEncoder& operator=(const LzEncoder&) = delete;

    // Compresses one file; in solid mode continues the window of the previous file.
    // Filters are chosen by the detectors when options.filters is set.
    std::vector<uint8_t> compressFile(const uint8_t* data, size_t size);

    // The same with an explicit filter list (detectors not used). Specs that do not fit
    // the file are ignored.
    std::vector<uint8_t> compressFile(const uint8_t* data, size_t size,
                                      const std::vector<FilterSpec>& filterList);

    // The next file starts a new solid group (as after construction).
    void reset();

    // True when the next compressFile call continues a solid group: that file's header
    // must carry the solid flag (the decoder is called with unpack(29, true)).
    bool continuesGroup() const;

    // The filters the last compressFile call applied (after detection).
    const std::vector<FilterSpec>& lastFilters() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};
