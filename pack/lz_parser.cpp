/*
 * Builds one match finder, one price table and one output for a level, and sends each stretch to
 * the greedy or the optimal parser, which both work on those same three objects through
 * references. Each call resets the finder and the output and re-estimates literal prices from the
 * stretch alone. It then runs one parser and writes out the trailing run of literals.
 */
#include "pack/lz_parser.h"

#include "pack/lz_codes.h"
#include "pack/lz_greedy_parser.h"
#include "pack/lz_match_finder.h"
#include "pack/lz_optimal_parser.h"
#include "pack/lz_parse_output.h"
#include "pack/lz_prices.h"

using namespace lz;

// A copy packs into 32 bits: the distance takes the low 23 bits and the length the high 9.
static_assert(kMaxDist < (1u << 23) && kMaxMatch < (1u << 9), "a copy fits LzMatch::copy");

struct LzParser::Impl {
    LzMatchFinder finder;
    LzPrices prices;
    LzParseOutput output;
    LzGreedyParser greedy;
    LzOptimalParser optimal;

    // finder, prices and output are declared before greedy and optimal, so they are already built
    // when the parsers take references to them.
    explicit Impl(int level)
        : finder(Level(level)), greedy(finder, prices, output), optimal(finder, prices, output) {}
};

LzParser::LzParser(int level) : impl(new Impl(level)) {}
LzParser::~LzParser() = default;

void LzParser::parse(const uint8_t* data, size_t historyBegin, size_t begin, size_t end,
                     const std::vector<size_t>& barriers, std::vector<LzMatch>& out) {
    Impl& m = *impl;
    m.finder.start(data, historyBegin, begin, end);
    m.output.start(&out);
    m.prices.estimateLiterals(data, begin, end);
    if (m.finder.lp.optimal) {
        m.optimal.parse(begin, barriers);
    } else {
        m.greedy.parse(begin, barriers);
    }
    // Without finish() a stretch that ends in literals would lose its last LzMatch item.
    m.output.finish();
}
