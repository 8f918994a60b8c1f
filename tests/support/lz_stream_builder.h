// Test helper: writes method-29 LZ streams symbol by symbol, with simple flat tables by
// default, so that tests state exactly which codes a stream holds.
#pragma once

#include <stdint.h>

#include <vector>

#include "tests/support/test_bit_writer.h"

// The variable-length numbers of filter records, in their shortest form.
void putTestVarNumber(TestBitWriter& w, uint32_t v);

// A bytecode of the given length whose check byte matches and whose CRC-32 is crc.
std::vector<uint8_t> forgeBytecode(uint32_t length, uint32_t crc);

// The bytecodes that the decoder takes for its standard transforms.
enum class TestFilter { X86Calls, X86CallsJumps, Itanium, Delta, Rgb, Audio, Unescape };
std::vector<uint8_t> oracleBytecode(TestFilter filter);

struct FilterRecord {
    int number = -1;        // -1: no explicit number (the last one); else the number, written + 1
    bool resetAll = false;  // an explicit number 0: forget all filters first
    uint32_t offset = 0;    // block start relative to the window position
    bool offsetPlus258 = false;
    bool hasLength = true;
    uint32_t blockLength = 0;
    std::vector<std::pair<int, uint32_t>> registers;  // initial register values
    std::vector<uint8_t> code;                        // for a new filter number
    std::vector<uint8_t> userData;
    bool hasUserData = false;
    // Raw number overrides for hostile records.
    bool rawCodeSize = false;
    uint32_t codeSize = 0;
    bool rawDataSize = false;
    uint32_t dataSize = 0;
};

// The record bytes: the first byte, then the rest.
std::vector<uint8_t> encodeFilterRecord(const FilterRecord& record);

class LzStreamBuilder {
public:
    LzStreamBuilder();

    // Code lengths of the next tables (default: every symbol, flat).
    std::vector<uint8_t> mainLengths;      // 299
    std::vector<uint8_t> distanceLengths;  // 60
    std::vector<uint8_t> lowLengths;       // 17
    std::vector<uint8_t> repeatLengths;    // 28

    // A block header with the current lengths; relative codes them against the last one.
    void tables(bool relative = false);
    void literal(uint8_t b);
    void literals(const std::vector<uint8_t>& bytes);
    void literals(const char* text);
    // length is the number of bytes copied (the coded length plus the distance bonus).
    // useLowRepeat writes the low-distance repeat code instead of the low bits.
    // False when the match cannot be coded as asked.
    bool longMatch(uint32_t length, uint32_t distance, bool useLowRepeat = false);
    bool shortMatch(uint32_t distance);
    bool oldDistance(int index, uint32_t length);
    void repeatLast();
    void filter(const std::vector<uint8_t>& record);
    // End of block: new tables follow (call tables() next).
    void newTables();
    void endOfFile(bool tablesNext = false);
    std::vector<uint8_t> finish(size_t padding = 8) const { return w.finish(padding); }

    // The raw main symbol (for hostile streams).
    void mainSymbol(uint32_t s) { symbol(mainCodes, mainCodeLengths, s); }

    TestBitWriter w;
    int lowRepeats = 0;
    uint32_t prevLow = 0;

private:
    void symbol(const std::vector<uint32_t>& codes, const std::vector<uint8_t>& lengths,
                uint32_t s);
    std::vector<uint8_t> previous;  // 404 lengths of the last header
    std::vector<uint32_t> mainCodes, distanceCodes, lowCodes, repeatCodes;
    std::vector<uint8_t> mainCodeLengths, distanceCodeLengths, lowCodeLengths, repeatCodeLengths;
};

// Canonical codes of a list of code lengths, as the decoder assigns them.
std::vector<uint32_t> canonicalCodes(const std::vector<uint8_t>& lengths);
