// What a parse appends to its list of literal runs and copies, with the decoder state the
// copies leave behind.
#pragma once

#include <stdint.h>

#include <vector>

#include "pack/lz_decoder_state.h"
#include "pack/lz_parser.h"

class LzParseOutput {
public:
    // A new stretch: no old distances, nothing pending.
    void start(std::vector<LzMatch>* list) {
        out = list;
        state = LzDecoderState{{0, 0, 0, 0}, 0};
        pendingLiterals = 0;
    }
    // The last run of literals goes out as an item without a copy.
    void finish() {
        if (pendingLiterals > 0) out->push_back(LzMatch(pendingLiterals, 0, 0));
        out = nullptr;
    }

    void pushLiteral() { pendingLiterals++; }
    // Records the copy and returns the main symbol it has under the parse's own state.
    int pushMatch(uint32_t len, uint32_t d) {
        out->push_back(LzMatch(pendingLiterals, d, len));
        pendingLiterals = 0;
        const int kind = state.kindOf(len, d);
        state.apply(kind, len, d);
        return LzDecoderState::mainSymbol(kind, len, d);
    }

    const LzDecoderState& decoderState() const { return state; }

private:
    std::vector<LzMatch>* out = nullptr;
    LzDecoderState state{{0, 0, 0, 0}, 0};
    uint32_t pendingLiterals = 0;
};
