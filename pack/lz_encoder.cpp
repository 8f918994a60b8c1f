#include "pack/lz_encoder.h"

#include <assert.h>
#include <string.h>

#include <algorithm>
#include <deque>

#include "pack/lz_block_writer.h"
#include "pack/lz_codes.h"
#include "pack/lz_parser.h"
#include "pack/worker_pool.h"

namespace {

// The detectors look at the file one unit at a time; filter blocks start at multiples of it.
constexpr size_t kFilterUnit = filters::kMaxX86Block;
static_assert(kFilterUnit % filters::kMaxDeltaBlock == 0, "delta blocks tile a unit");

// The block writer codes out what it holds at this many tokens, so a chunk of literals
// does not pile up 8 bytes per byte.
constexpr size_t kFlushTokens = size_t(1) << 20;

// Whether the decoder runs the filter as the encoder applies it: x86 blocks up to
// kMaxX86Block, the others up to kMaxDeltaBlock with parameters the transforms take.
bool filterFits(const FilterSpec& f) {
    switch (f.kind) {
        case filters::Kind::X86E8:
        case filters::Kind::X86E8E9:
            return f.length <= filters::kMaxX86Block;
        case filters::Kind::Delta:
        case filters::Kind::Audio:
            return f.length <= filters::kMaxDeltaBlock && f.channels >= 1 && f.channels <= 1024;
        case filters::Kind::Rgb:
            return f.length <= filters::kMaxDeltaBlock && f.stride >= 3 && f.stride % 3 == 0 &&
                   f.stride <= filters::kMaxDeltaBlock && f.pixelPos <= 2;
    }
    return false;
}

// Applies the specs that fall inside data[0, size), which lies at file position `offset`;
// their starts are file positions. Chains (same start and length) are applied in reverse.
void applyFilters(uint8_t* data, size_t size, uint64_t offset, std::vector<FilterSpec> specs,
                  std::vector<FilterSpec>& applied) {
    std::stable_sort(specs.begin(), specs.end(),
                     [](const FilterSpec& x, const FilterSpec& y) { return x.start < y.start; });
    uint64_t coveredTo = offset;
    size_t i = 0;
    while (i < specs.size()) {
        size_t j = i + 1;
        while (j < specs.size() && specs[j].start == specs[i].start &&
               specs[j].length == specs[i].length) {
            j++;
        }
        const FilterSpec& s = specs[i];
        const bool fits =
            s.length > 0 && s.start >= coveredTo && s.start + uint64_t(s.length) <= offset + size;
        if (!fits) {
            i = j;
            continue;
        }
        // Inverses in reverse order of the chain; a member that cannot be applied ends
        // the chain before it.
        std::vector<FilterSpec> chainSpecs;
        for (size_t k = i; k < j; k++) {
            const FilterSpec& f = specs[k];
            const bool ok = filterFits(f);
            if (!ok) break;
            chainSpecs.push_back(f);
        }
        uint8_t* at = data + (s.start - offset);
        std::vector<uint8_t> block(at, at + s.length);
        size_t keep = chainSpecs.size();
        for (size_t k = chainSpecs.size(); k-- > 0;) {
            const FilterSpec& f = chainSpecs[k];
            if (f.kind == filters::Kind::Delta || f.kind == filters::Kind::Rgb ||
                f.kind == filters::Kind::Audio) {
                std::vector<uint8_t> out(block.size());
                if (f.kind == filters::Kind::Delta) {
                    filters::encodeDelta(block.data(), f.length, f.channels, out.data());
                } else if (f.kind == filters::Kind::Rgb) {
                    filters::encodeRgb(block.data(), f.length, f.stride, f.pixelPos, out.data());
                } else {
                    filters::encodeAudio(block.data(), f.length, f.channels, out.data());
                }
                block.swap(out);
            } else if (!filters::encodeX86(block.data(), f.length, f.start,
                                           f.kind == filters::Kind::X86E8E9)) {
                keep = 0;  // not representable: the whole chain is dropped
                break;
            }
        }
        if (keep > 0) {
            memcpy(at, block.data(), s.length);
            for (size_t k = 0; k < keep; k++) applied.push_back(chainSpecs[k]);
            coveredTo = s.start + uint64_t(s.length);
        }
        i = j;
    }
}

// Delta blocks of one unit at file position `offset`.
std::vector<FilterSpec> detectDeltaSpecs(const uint8_t* data, size_t size, uint64_t offset) {
    std::vector<FilterSpec> specs;
    for (size_t s = 0; s < size; s += filters::kMaxDeltaBlock) {
        const size_t len = std::min<size_t>(filters::kMaxDeltaBlock, size - s);
        const uint32_t c = filters::detectDelta(data + s, len);
        if (c == 0) continue;
        FilterSpec f;
        f.kind = filters::Kind::Delta;
        f.start = static_cast<uint32_t>(offset + s);
        f.length = static_cast<uint32_t>(len);
        f.channels = c;
        specs.push_back(f);
    }
    return specs;
}

// Blocks of one unit of an executable at file position `offset`: x86 blocks where the unit
// holds code, delta blocks elsewhere, as for any file.
std::vector<FilterSpec> executableSpecs(const uint8_t* data, size_t size, uint64_t offset,
                                        const std::vector<filters::FileRange>& code) {
    std::vector<FilterSpec> specs;
    uint64_t done = offset;  // up to here the unit has its blocks
    const auto other = [&](uint64_t to) {
        if (to <= done) return;
        const std::vector<FilterSpec> delta =
            detectDeltaSpecs(data + (done - offset), static_cast<size_t>(to - done), done);
        specs.insert(specs.end(), delta.begin(), delta.end());
    };
    for (const filters::FileRange& r : code) {
        const uint64_t from = std::max(offset, r.begin);
        const uint64_t to = std::min(offset + size, r.end);
        if (to <= from + 4) continue;
        other(from);
        FilterSpec f;
        // Calls only: taking jumps too made every payload measured larger (0.04-0.09 %).
        f.kind = filters::Kind::X86E8;
        f.start = static_cast<uint32_t>(from);
        f.length = static_cast<uint32_t>(to - from);
        specs.push_back(f);
        done = to;
    }
    other(offset + size);
    return specs;
}

// Picture or sound blocks of one unit at file position `offset`, where the unit holds the
// media data of `layout`: each block is coded with the media transform when that makes its
// bytes clearly cheaper for an order-0 coder than delta coding or none; the other blocks
// are left to the delta detector.
std::vector<FilterSpec> detectMediaBlocks(const uint8_t* data, size_t size, uint64_t offset,
                                          const filters::MediaLayout& layout) {
    std::vector<FilterSpec> specs;
    const uint64_t from = std::max<uint64_t>(offset, layout.dataStart);
    const uint64_t to = std::min<uint64_t>(offset + size, layout.dataEnd);
    // Before the media data: delta, as for any file.
    if (from > offset) {
        const size_t head = static_cast<size_t>(std::min<uint64_t>(from, offset + size) - offset);
        specs = detectDeltaSpecs(data, head, offset);
    }
    // Whole rows per block keep the bytes above in reach; sound blocks hold whole frames.
    const uint32_t unit = layout.kind == filters::Kind::Rgb ? layout.stride : layout.channels;
    const uint32_t step = filters::kMaxDeltaBlock - filters::kMaxDeltaBlock % unit;
    std::vector<uint8_t> coded(step);
    for (uint64_t s = from; s < to; s += step) {
        const uint32_t len = static_cast<uint32_t>(std::min<uint64_t>(step, to - s));
        const uint8_t* block = data + (s - offset);
        FilterSpec f;
        f.kind = layout.kind;
        f.start = static_cast<uint32_t>(s);
        f.length = len;
        if (layout.kind == filters::Kind::Rgb) {
            f.stride = layout.stride;
            f.pixelPos = static_cast<uint32_t>((3 - (s - layout.dataStart) % 3) % 3);
            filters::encodeRgb(block, len, f.stride, f.pixelPos, coded.data());
        } else {
            f.channels = layout.channels;
            filters::encodeAudio(block, len, f.channels, coded.data());
        }
        const double media = filters::entropyOf(coded.data(), len);
        const uint32_t deltaChannels = filters::detectDelta(block, len);
        double other = filters::entropyOf(block, len);
        if (deltaChannels) {
            filters::encodeDelta(block, len, deltaChannels, coded.data());
            other = filters::entropyOf(coded.data(), len);
        }
        if (len >= 1024 && media < other * 0.95) {
            specs.push_back(f);
        } else if (deltaChannels) {
            FilterSpec d;
            d.kind = filters::Kind::Delta;
            d.start = f.start;
            d.length = len;
            d.channels = deltaChannels;
            specs.push_back(d);
        }
    }
    // Behind the media data: delta again.
    if (to < offset + size) {
        const uint64_t tail = std::max(to, offset);
        std::vector<FilterSpec> rest = detectDeltaSpecs(
            data + (tail - offset), static_cast<size_t>(offset + size - tail), tail);
        specs.insert(specs.end(), rest.begin(), rest.end());
    }
    return specs;
}

// A piece of one file in a job's buffer.
struct Segment {
    size_t historyBegin;  // non-solid: where the file's history starts
    size_t begin, end;
    bool fileStart, fileEnd;
    bool groupStart;  // the block writer starts a group here
    bool raw;         // the whole file, unfiltered: the alternative may be tried
};

// A filter record due where the data reach `pos` in the job's buffer.
struct FilterMark {
    size_t pos;
    FilterSpec spec;
};

}  // namespace

size_t chunkSizeFor(uint64_t groupBytes) {
    constexpr uint64_t kPair = uint64_t(24) << 20;  // two chunks of the aimed-at size
    constexpr uint64_t kSmallest = uint64_t(1) << 20;
    const uint64_t pairs = std::max<uint64_t>(1, (groupBytes + kPair / 2) / kPair);
    const uint64_t chunk = (groupBytes + 2 * pairs - 1) / (2 * pairs);
    return static_cast<size_t>(std::max(chunk, kSmallest));
}

struct LzEncoder::Impl {
    // A chunk: its history and data, the files it holds, and once run, its parse.
    struct Job final : PoolJob {
        Impl* owner = nullptr;
        std::vector<uint8_t> data;
        size_t historySize = 0;
        std::vector<Segment> segments;
        std::vector<FilterMark> marks;
        std::vector<LzMatch> matches;
        std::vector<std::vector<uint8_t>> alternatives;  // per segment; empty: none

        void run(int worker) override { owner->parseJob(*this, worker); }
    };

    class Collector final : public LzSink {
    public:
        std::vector<uint8_t> bytes;
        void packedBytes(const uint8_t* data, size_t size) override {
            bytes.insert(bytes.end(), data, data + size);
        }
        void fileDone() override {}
    };

    LzOptions opt;
    Collector collector;
    LzSink* sink;
    std::vector<std::unique_ptr<LzParser>> parsers;  // one per worker, made on first use
    LzBlockWriter writer;
    std::deque<std::unique_ptr<Job>> inFlight;
    std::vector<std::unique_ptr<Job>> spare;
    std::unique_ptr<Job> job;  // being filled
    size_t maxInFlight;

    bool started = false;  // a file of the current group was begun
    // The file being fed.
    uint64_t fileSize = 0;
    uint64_t unitOffset = 0;  // file position of unit[0]
    std::vector<uint8_t> unit;
    bool haveList = false;
    std::vector<FilterSpec> filterList;
    int detected = -1;  // -1 not yet, 0 none, 1 x86, 2 delta, 3 picture or sound
    filters::MediaLayout media;
    std::vector<filters::FileRange> codeRanges;  // of an executable
    std::vector<FilterSpec> applied;
    // Coded bytes of a file whose alternative is pending.
    std::vector<uint8_t> fileOut;
    std::vector<uint8_t> pieceOut;

    Impl(const LzOptions& options, LzSink* output)
        : opt(options), sink(output ? output : &collector) {
        opt.level = std::min(5, std::max(1, opt.level));
        opt.chunkSize = std::max<size_t>(opt.chunkSize, 1);
        const int threads = opt.pool ? opt.pool->threads() : 1;
        parsers.resize(static_cast<size_t>(threads));
        // One job queued beyond the threads: a worker that finishes goes on at once with
        // the next chunk instead of waiting for the oldest to be coded and a new one read.
        maxInFlight = static_cast<size_t>(threads) + (opt.pool ? 1 : 0);
    }

    ~Impl() {
        for (const std::unique_ptr<Job>& j : inFlight) {
            if (opt.pool) opt.pool->wait(j.get());
        }
    }

    // ------------------------------------------------------------ the workers' part

    void parseJob(Job& j, int worker) {
        std::unique_ptr<LzParser>& parser = parsers[static_cast<size_t>(worker)];
        if (!parser) parser = std::make_unique<LzParser>(opt.level);
        j.matches.clear();
        j.alternatives.assign(j.segments.size(), {});
        std::vector<size_t> barriers;
        if (opt.solid) {
            // One parse across the files of the chunk: copies stop at file ends and at
            // the start of each filter block.
            for (const Segment& s : j.segments) barriers.push_back(s.end);
            for (const FilterMark& m : j.marks) barriers.push_back(m.pos);
            std::sort(barriers.begin(), barriers.end());
            barriers.erase(std::unique(barriers.begin(), barriers.end()), barriers.end());
            barriers.erase(
                std::remove_if(barriers.begin(), barriers.end(),
                               [&](size_t b) { return b <= j.historySize || b >= j.data.size(); }),
                barriers.end());
            parser->parse(j.data.data(), 0, j.historySize, j.data.size(), barriers, j.matches);
            return;
        }
        for (size_t i = 0; i < j.segments.size(); i++) {
            const Segment& s = j.segments[i];
            barriers.clear();
            for (const FilterMark& m : j.marks) {
                if (m.pos > s.begin && m.pos < s.end) barriers.push_back(m.pos);
            }
            parser->parse(j.data.data(), s.historyBegin, s.begin, s.end, barriers, j.matches);
            if (opt.alternative && s.raw && s.fileStart && s.fileEnd) {
                j.alternatives[i] = opt.alternative->code(j.data.data() + s.begin, s.end - s.begin);
            }
        }
    }

    // ------------------------------------------------------------ coding, in order

    void deliver(const std::vector<uint8_t>& bytes) {
        if (!bytes.empty()) sink->packedBytes(bytes.data(), bytes.size());
    }

    void flushWriter(bool endOfFile, bool hold) {
        pieceOut.clear();
        writer.flush(endOfFile, pieceOut);
        if (hold) {
            fileOut.insert(fileOut.end(), pieceOut.begin(), pieceOut.end());
        } else {
            deliver(pieceOut);
        }
    }

    void code(Job& j) {
        const uint8_t* data = j.data.data();
        size_t item = 0;
        uint32_t literals = 0, length = 0, distance = 0;
        size_t mark = 0;
        for (size_t si = 0; si < j.segments.size(); si++) {
            const Segment& seg = j.segments[si];
            const std::vector<uint8_t>& alternative = j.alternatives[si];
            const bool hold = !alternative.empty();
            if (seg.groupStart) writer.startGroup();
            if (seg.fileStart) fileOut.clear();
            size_t pos = seg.begin;
            while (pos < seg.end) {
                if (literals == 0 && length == 0) {
                    assert(item < j.matches.size());  // the parse covers every segment
                    const LzMatch& m = j.matches[item++];
                    literals = m.literals;
                    length = m.length();
                    distance = m.distance();
                    continue;
                }
                assert(mark == j.marks.size() || j.marks[mark].pos >= pos);  // copies stop at marks
                while (mark < j.marks.size() && j.marks[mark].pos == pos) {
                    writer.filter(j.marks[mark++].spec);
                }
                if (literals > 0) {
                    size_t n = std::min<size_t>(literals, seg.end - pos);
                    if (mark < j.marks.size()) n = std::min(n, j.marks[mark].pos - pos);
                    for (size_t k = 0; k < n; k++) writer.literal(data[pos + k]);
                    pos += n;
                    literals -= static_cast<uint32_t>(n);
                } else {
                    if (!writer.copy(length, distance)) {
                        for (size_t k = 0; k < length; k++) writer.literal(data[pos + k]);
                    }
                    pos += length;
                    length = 0;
                }
                if (writer.pending() >= kFlushTokens) flushWriter(false, hold);
            }
            if (seg.fileEnd) {
                flushWriter(true, hold);
                if (hold) deliver(alternative.size() < fileOut.size() ? alternative : fileOut);
                sink->fileDone();
            } else if (si + 1 == j.segments.size()) {
                flushWriter(false, hold);
            }
        }
    }

    // ------------------------------------------------------------ chunks

    std::unique_ptr<Job> newJob() {
        std::unique_ptr<Job> j;
        if (spare.empty()) {
            j = std::make_unique<Job>();
            j->owner = this;
        } else {
            j = std::move(spare.back());
            spare.pop_back();
        }
        j->data.clear();
        j->data.reserve(kWindowSize + opt.chunkSize);
        j->historySize = 0;
        j->segments.clear();
        j->marks.clear();
        return j;
    }

    void joinOldest() {
        std::unique_ptr<Job> j = std::move(inFlight.front());
        inFlight.pop_front();
        if (opt.pool) opt.pool->wait(j.get());
        code(*j);
        spare.push_back(std::move(j));
    }

    void joinAll() {
        while (!inFlight.empty()) joinOldest();
    }

    void submit(std::unique_ptr<Job> j) {
        while (inFlight.size() >= maxInFlight) joinOldest();
        if (opt.pool) {
            opt.pool->submit(j.get());
        } else {
            j->run(0);
        }
        inFlight.push_back(std::move(j));
    }

    size_t chunkBytes() const { return job ? job->data.size() - job->historySize : 0; }

    // A job with the window's worth of bytes at the end of the current one (of the group)
    // as its history.
    std::unique_ptr<Job> jobAfter(size_t from) {
        const size_t history = std::min<size_t>(kWindowSize, job->data.size() - from);
        std::unique_ptr<Job> next = newJob();
        next->data.assign(job->data.end() - static_cast<ptrdiff_t>(history), job->data.end());
        next->historySize = history;
        return next;
    }

    // The chunk is full in the middle of a file: the next one goes on with the same file.
    void continueInNewJob() {
        std::unique_ptr<Job> next = jobAfter(opt.solid ? 0 : job->segments.back().historyBegin);
        const size_t h = next->historySize;
        next->segments.push_back(Segment{0, h, h, false, false, false, false});
        submit(std::move(job));
        job = std::move(next);
    }

    // Sends the chunk off before it is full; with keepHistory the group goes on after it.
    void submitCurrent(bool keepHistory) {
        if (!job || job->segments.empty()) return;
        std::unique_ptr<Job> next;
        if (keepHistory && opt.solid) next = jobAfter(0);
        submit(std::move(job));
        job = std::move(next);
    }

    // Moves filtered file data into chunks; marks: the unit's filters (file positions).
    void place(const uint8_t* p, size_t n, uint64_t filePos, const std::vector<FilterSpec>& marks) {
        size_t nextMark = 0;
        while (n > 0) {
            if (chunkBytes() >= opt.chunkSize) continueInNewJob();
            const size_t take = std::min(n, opt.chunkSize - chunkBytes());
            const size_t at = job->data.size();
            job->data.insert(job->data.end(), p, p + take);
            job->segments.back().end += take;
            while (nextMark < marks.size() && marks[nextMark].start < filePos + take) {
                const size_t offset = static_cast<size_t>(marks[nextMark].start - filePos);
                job->marks.push_back(FilterMark{at + offset, marks[nextMark]});
                nextMark++;
            }
            p += take;
            n -= take;
            filePos += take;
        }
    }

    void processUnit() {
        std::vector<FilterSpec> specs;
        if (haveList) {
            specs = filterList;
        } else if (opt.filters && fileSize >= 64 && fileSize <= 0xFFFFFFFFu) {
            if (detected < 0) {
                detected = filters::isX86Executable(unit.data(), unit.size())                 ? 1
                           : filters::detectMedia(unit.data(), unit.size(), fileSize, &media) ? 3
                                                                                              : 2;
                if (detected == 1)
                    codeRanges = filters::x86CodeRanges(unit.data(), unit.size(), fileSize);
            }
            if (detected == 3) {
                specs = detectMediaBlocks(unit.data(), unit.size(), unitOffset, media);
            } else if (detected == 1) {
                specs = executableSpecs(unit.data(), unit.size(), unitOffset, codeRanges);
            } else {
                specs = detectDeltaSpecs(unit.data(), unit.size(), unitOffset);
            }
        }
        const size_t before = applied.size();
        applyFilters(unit.data(), unit.size(), unitOffset, specs, applied);
        const std::vector<FilterSpec> marks(applied.begin() + static_cast<ptrdiff_t>(before),
                                            applied.end());
        if (!marks.empty()) job->segments.back().raw = false;
        place(unit.data(), unit.size(), unitOffset, marks);
        unitOffset += unit.size();
        unit.clear();
    }

    void beginFile(uint64_t size, const std::vector<FilterSpec>* list) {
        const bool groupStart = !opt.solid || !started;
        started = true;
        if (!opt.solid && job && chunkBytes() > 0 && chunkBytes() + size > opt.chunkSize) {
            submitCurrent(false);
        }
        if (!job) job = newJob();
        const size_t at = job->data.size();
        job->segments.push_back(Segment{at, at, at, true, false, groupStart, true});
        fileSize = size;
        unitOffset = 0;
        unit.clear();
        haveList = list != nullptr;
        if (list) filterList = *list;
        detected = -1;
        applied.clear();
    }

    void write(const uint8_t* p, size_t n) {
        while (n > 0) {
            size_t take = n;
            if (!haveList) take = std::min(n, kFilterUnit - unit.size());
            unit.insert(unit.end(), p, p + take);
            p += take;
            n -= take;
            if (!haveList && unit.size() == kFilterUnit) processUnit();
        }
    }

    void endFile() {
        if (!unit.empty()) processUnit();
        job->segments.back().fileEnd = true;
    }
};

LzEncoder::LzEncoder(const LzOptions& options, LzSink* sink) : impl(new Impl(options, sink)) {}
LzEncoder::~LzEncoder() = default;

void LzEncoder::beginFile(uint64_t size, const std::vector<FilterSpec>* filterList) {
    impl->beginFile(size, filterList);
}

void LzEncoder::write(const uint8_t* data, size_t size) { impl->write(data, size); }

void LzEncoder::endFile() { impl->endFile(); }

void LzEncoder::finish() {
    impl->submitCurrent(true);
    impl->joinAll();
}

std::vector<uint8_t> LzEncoder::compressFile(const uint8_t* data, size_t size) {
    impl->collector.bytes.clear();
    beginFile(size);
    write(data, size);
    endFile();
    finish();
    return std::move(impl->collector.bytes);
}

std::vector<uint8_t> LzEncoder::compressFile(const uint8_t* data, size_t size,
                                             const std::vector<FilterSpec>& filterList) {
    impl->collector.bytes.clear();
    beginFile(size, &filterList);
    write(data, size);
    endFile();
    finish();
    return std::move(impl->collector.bytes);
}

void LzEncoder::reset() {
    impl->submitCurrent(false);
    impl->job.reset();
    impl->started = false;
}

bool LzEncoder::continuesGroup() const { return impl->opt.solid && impl->started; }

const std::vector<FilterSpec>& LzEncoder::lastFilters() const { return impl->applied; }
