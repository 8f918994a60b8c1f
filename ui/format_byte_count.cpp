/*
 * Writes a byte count in decimal, most significant digit first, with a separator before every
 * third digit counted from the right.
 */
#include "ui/format_byte_count.h"

void formatByteCount(uint64_t value, char separator, char* out) {
    char digits[20];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    int at = 0;
    for (int i = count - 1; i >= 0; i--) {
        out[at++] = digits[i];
        // Example: 1234567 with ',' gives "1,234,567". The do-while loop makes 0 give "0".
        if (i > 0 && i % 3 == 0 && separator != 0) out[at++] = separator;
    }
    out[at] = 0;
}
