// Codes parsed data as the method-29 LZ stream of a file: the decoder's old distances,
// blocks split where new tables pay, Huffman tables coded against the previous ones,
// filter records. It runs in stream order: whatever the parser assumed, each copy is
// coded with the state the decoder will have.
//
// A copy found by the parser is always codable here: the parser starts every stretch with
// no old distances, and as long as its old distances (those it has) are a prefix of the
// decoder's, every copy it codes from them has the same old-distance slot here, and a new
// distance there is a new distance or an old one here, either codable; both keep the
// prefix. copy() still refuses what it cannot code, and the caller then sends literals.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "pack/bit_writer.h"
#include "pack/filter_encoder.h"
#include "pack/huffman_encoder.h"
#include "pack/lz_codes.h"

class LzBlockWriter {
public:
    LzBlockWriter();

    // A new group: no old distances, tables or filter numbers (every non-solid file, and
    // the first file of a solid group).
    void startGroup();

    void literal(uint8_t c);
    // False (nothing added) when the decoder's state cannot code this copy.
    [[nodiscard]] bool copy(uint32_t length, uint32_t distance);
    // A filter record for the block that starts at the current position.
    void filter(const FilterSpec& spec);

    // Codes what was added since the last call and appends the finished bytes to out; with
    // endOfFile the file's end code follows and the last byte is padded.
    void flush(bool endOfFile, std::vector<uint8_t>& out);

    size_t pending() const { return tokens.size(); }

private:
    struct Token {
        uint16_t sym;   // main-table symbol (256 is never stored)
        uint16_t len;   // match length as copied (long matches: including the bonus)
        uint32_t dist;  // match distance; filter records: index of the record
    };
    struct BlockStats;

    void lowSymbols(size_t a, size_t b, uint32_t& low, std::vector<uint8_t>& out) const;
    void gatherStats(size_t a, size_t b, const std::vector<uint8_t>* lowSyms, BlockStats& st) const;
    std::vector<size_t> splitBlocks() const;
    void writeHeader(BitWriter& bw, const uint8_t* newLens);
    void emitSymbols(BitWriter& bw, size_t a, size_t b, const std::vector<uint8_t>& lowSyms);
    void emit(bool continueTables);

    uint32_t rep[4] = {};
    uint32_t lastLen = 0;
    uint32_t prevLow = 0;
    uint8_t prevLengths[kTableLengths] = {};
    bool tablesInForce = false;
    huffman::Table tMain, tDist, tLow, tRep;
    uint32_t filterCount = 0;
    int kindNumber[filters::kKinds];  // -1: kind not used yet
    uint32_t lastFilter = 0;
    std::vector<uint32_t> oldFilterLengths;
    std::vector<std::vector<uint8_t>> records;
    std::vector<Token> tokens;
    BitWriter bits;
};
