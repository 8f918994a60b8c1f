// Greedy (-m1) and lazy (-m2, -m3) parsing: at each position the copy that saves the most
// against literals at fixed prices, taken at once or, lazily, unless the next position or
// the one after offers a better one.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

class LzMatchFinder;
class LzParseOutput;
class LzPrices;

class LzGreedyParser {
public:
    LzGreedyParser(LzMatchFinder& finder, const LzPrices& costs, LzParseOutput& out)
        : mf(finder), prices(costs), output(out) {}

    // Parses the finder's buffer from `from` to its end; no copy crosses a barrier.
    void parse(size_t from, const std::vector<size_t>& barriers);

private:
    struct Candidate {
        uint32_t len = 0;
        uint32_t dist = 0;
        int32_t score = 0;
    };
    // Best copy at buffer index p with at most limit bytes, under the current old
    // distances. len 0 = none worth taking.
    Candidate find(size_t p, uint32_t limit);

    LzMatchFinder& mf;
    const LzPrices& prices;
    LzParseOutput& output;
};
