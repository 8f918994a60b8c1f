// Range encoding for the packer.
#include "pack/range_encoder.h"

#include "unpack/range_decoder.h"

void RangeEncoder::normalize() {
    for (;;) {
        // When low and low + range still differ above kTop but range has fallen below kBottom,
        // range is cut so that low + range ends at the next multiple of kBottom. The top byte is
        // then settled and can be written.
        if ((low ^ (low + range)) >= RangeDecoder::kTop) {
            if (range >= RangeDecoder::kBottom) return;
            range = (0 - low) & (RangeDecoder::kBottom - 1);
        }
        out.push_back(static_cast<uint8_t>(low >> 24));
        low <<= 8;
        range <<= 8;
    }
}

void RangeEncoder::flush() {
    for (int i = 0; i < 4; i++) {
        out.push_back(static_cast<uint8_t>(low >> 24));
        low <<= 8;
    }
}
