#include "tools/kivpack/support/error_printer.h"

#include <gtest/gtest.h>

namespace {

// The installer's code writes a name into a report in the system's ANSI code page, where
// letters it lacks are lost; the report shows the name kivpack shows.
TEST(reportLine, TheNameInUtf8AndTheRestFromTheCodePage) {
    const struct {
        const char* text;
        const char* narrow;
        const char* utf8;
        const char* line;
    } kCases[] = {
        {"CRC error in ?esk\xfd.txt", "?esk\xfd.txt",
         "\xc4\x8c"
         "esk\xc3\xbd.txt",
         "CRC error in \xc4\x8c"
         "esk\xc3\xbd.txt"},
        {"The header of the file \"a\xe9\" is damaged", "a\xe9", "a\xc3\xa9",
         "The header of the file \"a\xc3\xa9\" is damaged"},
        // Another name, or none: the whole text from the code page.
        {"Cannot open caf\xe9", "x", "y", "Cannot open caf\xc3\xa9"},
        {"Unexpected end of the archive", "", "", "Unexpected end of the archive"},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(reportLine(c.text, c.narrow, c.utf8, 1252), c.line) << c.text;
    }
}

}  // namespace
