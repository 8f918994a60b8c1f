// A file read into memory at once: the small inputs of kivpack (stub, comment, translation).
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

// Appends the file's bytes to `out`; false with "cannot read PATH: reason" in `error`.
bool readWholeFile(const std::string& path, std::vector<uint8_t>& out, std::string& error);
