// Match finding and parsing for the method-29 encoder: a stretch of data becomes runs of
// literals and copies, with the bytes before it as history. Each call starts from the
// decoder state of a new group (no old distances), so its result depends on its input
// alone and stretches can be parsed on different threads; the block writer codes each
// copy with the state the decoder really has, which always can (see lz_block_writer.h).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <vector>

// `literals` literal bytes, then a copy of length() bytes from distance() back (length 0:
// no copy, only the literals; the last item of a stretch). Eight bytes: a chunk's parse
// is held until its turn to be coded.
struct LzMatch {
    uint32_t literals;
    uint32_t copy;  // length << 23 | distance (at most 259 and 4 MB)

    LzMatch(uint32_t literalCount, uint32_t distance, uint32_t length)
        : literals(literalCount), copy(length << 23 | distance) {}
    uint32_t length() const { return copy >> 23; }
    uint32_t distance() const { return copy & 0x7FFFFF; }
};

class LzParser {
public:
    explicit LzParser(int level);  // -m1 .. -m5
    ~LzParser();
    LzParser(const LzParser&) = delete;
    LzParser& operator=(const LzParser&) = delete;

    // Parses data[begin, end) after the history data[historyBegin, begin) and appends the
    // result to out. No copy crosses a barrier (sorted positions inside (begin, end)) and
    // nothing at or past `end` is read. The match finder's tables (about 21 MB, 37 MB
    // with binary trees at -m4 and -m5) are reused from call to call without being cleared.
    void parse(const uint8_t* data, size_t historyBegin, size_t begin, size_t end,
               const std::vector<size_t>& barriers, std::vector<LzMatch>& out);

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};
