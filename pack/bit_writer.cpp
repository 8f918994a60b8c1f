/*
 * finish pads to a byte, hands over every byte and resets the writer; takeBytes moves only the
 * completed bytes and keeps the pending partial bits.
 */
#include "pack/bit_writer.h"

#include <utility>

std::vector<uint8_t> BitWriter::finish() {
    alignToByte();
    std::vector<uint8_t> result = std::move(out);
    out.clear();
    acc = 0;
    accBits = 0;
    return result;
}

void BitWriter::takeBytes(std::vector<uint8_t>& to) {
    to.insert(to.end(), out.begin(), out.end());
    out.clear();
}
