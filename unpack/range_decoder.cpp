// Start of the PPM range decoder.
#include "unpack/range_decoder.h"

void RangeDecoder::start(BitReader& r, UnpackStream& s) {
    reader = &r;
    stream = &s;
    low = 0;
    code = 0;
    range = 0xFFFFFFFF;
    for (int i = 0; i < 4; i++) code = (code << 8) | nextByte();
}
