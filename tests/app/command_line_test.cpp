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
        parseCommandLine(c.line, &r);
        EXPECT_EQ(r.silent, c.silent) << c.line;
        EXPECT_STREQ(r.commandTail, c.tail) << c.line;
    }
}

TEST(CommandLine, TailIsCutTo1023Characters) {
    const std::string line = "setup.exe " + std::string(2000, 'a');
    CommandLineResult r;
    parseCommandLine(line.c_str(), &r);
    EXPECT_EQ(strlen(r.commandTail), 1023u);
}

TEST(CommandLine, DestinationLogAndHelpSwitches) {
    struct Case {
        const char* line;
        bool silent;
        bool help;
        const char* destination;
        const char* logFile;
    };
    const Case kCases[] = {
        // Each alone, in both spellings and with a hyphen.
        {"setup.exe /dC:\\Apps", false, false, "C:\\Apps", ""},
        {"setup.exe /d=C:\\Apps", false, false, "C:\\Apps", ""},
        {"setup.exe -D=sub\\dir", false, false, "sub\\dir", ""},
        {"setup.exe /logC:\\x.log", false, false, "", "C:\\x.log"},
        {"setup.exe -LOG=x.log", false, false, "", "x.log"},
        {"setup.exe /?", false, true, "", ""},
        {"setup.exe -h", false, true, "", ""},
        {"setup.exe/H", false, true, "", ""},
        // Combined with the silent switch, before and after it.
        {"setup.exe /s /d=D:\\x /log=l.txt", true, false, "D:\\x", "l.txt"},
        {"setup.exe /log=l.txt /d=D:\\x -s", true, false, "D:\\x", "l.txt"},
        // Blanks in double quotes, around the value or the whole switch.
        {"setup.exe /d=\"C:\\Program Files\\Foo\" /s", true, false, "C:\\Program Files\\Foo", ""},
        {"setup.exe \"/d=C:\\Program Files\\Foo\" /s", true, false, "C:\\Program Files\\Foo", ""},
        {"setup.exe \"/log=C:\\My Logs\\a.log\"", false, false, "", "C:\\My Logs\\a.log"},
        {"\"C:\\My Setup\\setup.exe\" /d\"C:\\A B\"", false, false, "C:\\A B", ""},
        // After other words of the tail; the last of two wins.
        {"setup.exe extra words /dX", false, false, "X", ""},
        {"setup.exe /dX /dY", false, false, "Y", ""},
        // Not switches: a slash inside a word, a hyphen inside a word, text inside a quoted
        // word, an empty value, longer words that only begin like one.
        {"setup.exe C:/data/log/dir", false, false, "", ""},
        {"setup.exe a-dX b-log=y", false, false, "", ""},
        {"setup.exe \"x /dY /?\"", false, false, "", ""},
        {"setup.exe /d /log= /d=\"\"", false, false, "", ""},
        {"setup.exe /help /?x -hh", false, false, "", ""},
        {"setup.exe /", false, false, "", ""},
        {"setup.exe \"/", false, false, "", ""},
        // A value runs to the first blank outside quotes; "/s" there keeps the silent rule.
        {"setup.exe /dA B", false, false, "A", ""},
        {"setup.exe /d=\"A /s\"", false, false, "A /s", ""},
        {"setup.exe /d=A/s", true, false, "A/s", ""},
    };
    for (const Case& c : kCases) {
        CommandLineResult r;
        parseCommandLine(c.line, &r);
        EXPECT_EQ(r.silent, c.silent) << c.line;
        EXPECT_EQ(r.help, c.help) << c.line;
        EXPECT_STREQ(r.destination, c.destination) << c.line;
        EXPECT_STREQ(r.logFile, c.logFile) << c.line;
    }
}

TEST(CommandLine, SwitchesStayInTheTail) {
    CommandLineResult r;
    parseCommandLine("setup.exe /s \"/d=C:\\A B\" /log=x.log -- more", &r);
    EXPECT_STREQ(r.commandTail, " /s \"/d=C:\\A B\" /log=x.log -- more");
    EXPECT_TRUE(r.silent);
    EXPECT_STREQ(r.destination, "C:\\A B");
}
