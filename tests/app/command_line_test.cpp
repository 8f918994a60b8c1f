#include "app/command_line.h"

#include <gtest/gtest.h>

#include <string>

TEST(CommandLine, SilentSwitchAndTail) {
    struct Case {
        const char* line;
        bool silent;
        const char* tail;
    };
    const Case kCases[] = {
        {"setup.exe /s", true, " /s"},
        {"setup.exe -S more text", true, " -S more text"},
        {"setup.exe/s", true, "/s"},
        {"setup.exe x/s", true, " x/s"},
        {"setup.exe -sx", false, " -sx"},
        {"setup.exe a-s", false, " a-s"},
        {"setup.exe \"/s\"", false, " \"/s\""},
        {"\"C:\\Program Files\\setup.exe\" /S more", true, " /S more"},
        {"\"C:\\setup.exe\"", false, ""},
        {"\"C:\\setup.exe\"   ", false, ""},
        {"\"C:\\setup.exe /s", false, ""},
        {"setup.exe -silent", false, " -silent"},
        {"setup.exe", false, ""},
        {"setup.exe /x -s", true, " /x -s"},
    };
    for (const Case& c : kCases) {
        CommandLineResult r;
        ParseCommandLine(c.line, &r);
        EXPECT_EQ(r.silent, c.silent) << c.line;
        EXPECT_STREQ(r.commandTail, c.tail) << c.line;
    }
}

TEST(CommandLine, TailIsCutTo1023Characters) {
    const std::string line = "setup.exe " + std::string(2000, 'a');
    CommandLineResult r;
    ParseCommandLine(line.c_str(), &r);
    EXPECT_EQ(strlen(r.commandTail), 1023u);
}
