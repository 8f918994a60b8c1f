// The method-29 decoder: LZ with a 4 MB window, filters and the PPM text model.
#pragma once

#include <stdint.h>

#include "unpack/bit_reader.h"
#include "unpack/filter_vm.h"
#include "unpack/huffman_table.h"
#include "unpack/lz_code_tables.h"
#include "unpack/ppm_model.h"
#include "unpack/unpack_stream.h"

class LzDecoder {
public:
    // Allocates the window; a failed allocation is the fatal out-of-memory error.
    explicit LzDecoder(UnpackStream& stream);
    ~LzDecoder();
    LzDecoder(const LzDecoder&) = delete;
    LzDecoder& operator=(const LzDecoder&) = delete;

    // Decodes one file of destSize bytes; any version but 29 returns at once.
    void unpack(int version, bool solid);
    // Forgets what steers decoding (tables, filters, the text model), as for the first file
    // of an archive; the window and the model heap stay allocated.
    void forget();

    uint64_t destSize = 0;

private:
    enum class BlockType : uint8_t { Lz, Ppm };
    // How a run of one block type ended.
    enum class RunEnd : uint8_t {
        Stop,      // end of file or damaged data: flush and return
        Overflow,  // more than destSize bytes written: return at once
        NewBlock,  // the block type changed: go on with the other one
    };

    void resetState(bool solid);
    [[nodiscard]] bool readTables();
    [[nodiscard]] bool readEndOfBlock();
    [[nodiscard]] bool readLzFilterRecord();
    [[nodiscard]] bool readPpmFilterRecord();
    RunEnd runLz();
    RunEnd runPpm();
    void copyMatch(uint32_t length, uint32_t distance);
    void flushWindow();
    void writeArea(uint32_t from, uint32_t to);
    void writeData(const uint8_t* data, uint32_t size);

    UnpackStream& stream;
    BitReader reader;
    uint8_t* window;
    uint32_t windowPos = 0;
    uint32_t flushedPos = 0;
    uint32_t oldDistances[4] = {};
    uint32_t lastDistance = 0;
    uint32_t lastLength = 0;
    uint32_t prevLowDistance = 0;
    int32_t lowDistanceRepeats = 0;
    HuffmanTable mainTable;
    HuffmanTable distanceTable;
    HuffmanTable lowDistanceTable;
    HuffmanTable repeatLengthTable;
    HuffmanTable lengthCodeTable;
    uint8_t previousLengths[kTableLengths] = {};
    bool tablesRead = false;
    BlockType blockType = BlockType::Lz;
    int32_t escapeChar = 2;
    PpmModel ppm;
    FilterVm filters;
    ByteArray recordBytes;  // the bytes of the filter record being read
    uint64_t writtenSize = 0;
};
