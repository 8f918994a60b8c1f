// The position of the progress bar (0 to 100) from the archive bytes done and their total.
#pragma once

#include <stdint.h>

// Once done exceeds 1,000,000 both values are shifted down by 8 bits before the division;
// 0 for an empty total, 100 when done exceeds the total. Computed on the full 64-bit values,
// so archives over 4 GB move the bar as smaller ones do.
int progressPercent(uint64_t total, uint64_t done);
