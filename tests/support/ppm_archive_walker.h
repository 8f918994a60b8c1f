// Test-only walk over the blocks of a small archive: the file headers and their packed
// data, enough to feed the decoders without the archive reader.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace ppmtest {

struct WalkedFile {
    std::string name;
    std::vector<uint8_t> packed;
    uint32_t unpackedSize = 0;
    uint32_t crc = 0;
    uint8_t unpackVersion = 0;
    uint8_t method = 0;
    bool solid = false;  // file flag 0x0010
};

struct WalkedArchive {
    bool solid = false;  // main-header flag 0x0008
    std::vector<WalkedFile> files;
};

std::vector<uint8_t> readTestFile(const std::string& path);
// False when the marker or a block does not fit the data.
bool walkArchive(const std::vector<uint8_t>& data, WalkedArchive& out);

}  // namespace ppmtest
