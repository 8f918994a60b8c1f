#include "ui/progress_percent.h"

int progressPercent(uint64_t total, uint64_t done) {
    if (done > 1000000) {
        total >>= 8;
        done >>= 8;
    }
    if (total == 0) return 0;
    if (done > total) return 100;
    // done <= total < 2^56 after the shift, so done * 100 fits in 64 bits.
    return static_cast<int>(done * 100 / total);
}
