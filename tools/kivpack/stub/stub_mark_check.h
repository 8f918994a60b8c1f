// Whether a file is an installer stub built from this source, before kivpack builds an
// installer on it: a PE image with the resource KIVSFX, or an ELF image (the native build)
// with the section .kivsfx_mark, carrying the mark of app/stub_mark.h.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

// False, with what the file is instead in `error`, when it is no stub of ours.
bool checkStubMark(const std::vector<uint8_t>& image, std::string& error);
