/*
 * Finishes a temporary output file. commit closes it and moves it over the output, leaving any
 * error in errno, while discard closes and removes it.
 */
#include "tools/kivpack/create/temporary_output.h"

#include <errno.h>

bool TemporaryOutput::commit() {
    const bool closed = fclose(file) == 0;
    const int error = closed ? replaceOutput(temporary, output) : closeError();
    file = nullptr;
    if (closed && error == 0) {
        disarm();
        return true;
    }
    removeTemporary(temporary);
    disarm();
    errno = error;
    return false;
}

void TemporaryOutput::discard() {
    if (file == nullptr) return;
    fclose(file);
    file = nullptr;
    removeTemporary(temporary);
    disarm();
}
