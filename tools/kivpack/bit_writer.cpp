/*
 * Finishing a bit stream pads the last partial byte, hands over the bytes and resets the writer
 * for reuse.
 */
#include "tools/kivpack/bit_writer.h"

#include <utility>

namespace kivpack {

std::vector<uint8_t> BitWriter::finish() {
    alignToByte();
    std::vector<uint8_t> result = std::move(out);
    out.clear();
    acc = 0;
    accBits = 0;
    return result;
}

}  // namespace kivpack
