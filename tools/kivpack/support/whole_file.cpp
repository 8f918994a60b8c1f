/*
 * Reads a file by path into a byte vector in 64 KB chunks, reporting a failed open or read as text
 * with the system's reason.
 */
#include "tools/kivpack/support/whole_file.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>

bool readWholeFile(const std::string& path, std::vector<uint8_t>& out, std::string& error) {
    FILE* f = fopen(path.c_str(), "rb");
    if (f == nullptr) {
        error = "cannot read " + path + ": " + strerror(errno);
        return false;
    }
    uint8_t buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
    // errno is taken before fclose can change it. On a read error, the bytes already read stay
    // appended to out.
    const int readError = ferror(f) ? errno : 0;
    fclose(f);
    if (readError != 0) error = "cannot read " + path + ": " + strerror(readError);
    return readError == 0;
}
