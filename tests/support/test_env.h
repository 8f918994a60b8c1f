// Shared fixtures: a fresh current folder per test and a user interface that records.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/installer_ui.h"

struct LogLine {
    std::string text;
    bool isError;
};

class RecordingUi : public InstallerUi {
public:
    bool announceFile(const char* name, bool skipping) override;
    void reportProgress(uint64_t total, uint64_t done) override;
    void appendLog(const char* text, bool isError) override;
    void pumpOneMessage() override {}
    char askReplace(char* name, uint64_t newSize, uint32_t dosTime) override;
    bool askPassword(char* password, const char* archiveName) override;
    bool askRetryWrite(const char* name) override;
    void finishAfterFatalError() override {}

    std::vector<LogLine> log;
    std::vector<std::string> announced;
    std::vector<std::string> replaceAsked;
    std::string replaceAnswers;     // consumed one by one; 'N' when used up
    std::string renameTo;           // the name an 'R' answer gives
    uint64_t lastDone = 0;
    int errorLines() const;
    bool logged(const std::string& fragment) const;
};

// Each test runs in its own empty folder, with the run state reset and a RecordingUi.
class RunTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    static std::string ReadFile(const std::string& path);
    static void WriteFile(const std::string& path, const std::string& data);
    static bool Exists(const std::string& path);

    RecordingUi ui;
    std::string folder;
    std::string previous;
};
