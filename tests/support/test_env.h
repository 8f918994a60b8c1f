// Shared fixtures: a fresh current folder per test and a user interface that records.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "app/install_flow.h"
#include "app/installer_ui.h"
#include "app/run_state.h"

struct LogLine {
    std::string text;
    bool isError;
};

class RecordingUi : public InstallerUi {
public:
    bool announceFile(const char* name, bool skipping) override;
    void reportProgress(uint64_t total, uint64_t done) override;
    void appendLog(const char* text, bool isError) override;
    void pumpOneMessage() override { pumps++; }
    ReplaceAnswer askReplace(const char* name, uint64_t newSize, uint32_t dosTime) override;
    bool askNewName(char* name) override;
    bool askPassword(char* password, const char* archiveName) override;
    bool askRetryWrite(const char* name) override;
    void finishAfterFatalError(bool scriptRead) override {
        fatalFinished++;
        fatalWithScript = scriptRead;
    }
    bool logShown() override { return false; }
    // Runs the flow as a window would: Install at once unless `pressCancel`, with the
    // destination set to `typedDestination` when that is not empty.
    void runStartDialog(InstallFlow& flow) override;
    void setCaption(const char* text) override { caption = text; }
    void setDestination(const char* text) override { destination = text; }
    void addDestinationChoice(const char* text) override { choices.push_back(text); }
    void getDestination(char* out, int capacity) override;
    void lockDestination(bool browseToo) override { locked = browseToo ? 2 : std::max(locked, 1); }
    void showInformation(const char* text) override { information.push_back(text); }
    bool runLicense(const char* caption, const char* text, bool tempMode) override;
    bool askYesNo(const char* question, const char* caption) override;
    void showWarning(const char* text) override { warnings.push_back(text); }
    void showMessage(const char* text, const char* title) override {
        messages.push_back(std::string(title) + "|" + text);
    }
    void offerClose() override { closeOffered = true; }
    void setInstalling(bool) override {}
    bool hideWindow() override;
    void showWindow() override { shown++; }
    void releaseResources() override { released++; }

    std::vector<LogLine> log;
    std::vector<std::string> announced;
    std::vector<std::string> replaceAsked;
    // Consumed one by one: 'Y' yes, 'N' no, 'A' yes to all, 'S' no to all (skip all),
    // 'R' rename, 'C' cancel; 'N' when used up.
    std::string replaceAnswers;
    std::string renameTo;  // the name the rename prompt gives; empty: cancelled
    int renamesAsked = 0;
    std::string passwordToGive;  // empty: the password prompt is cancelled
    std::vector<std::string> passwordAsked;
    uint64_t lastDone = 0;

    std::string caption;
    std::string destination;
    std::vector<std::string> choices;
    std::vector<std::string> information;
    std::vector<std::string> warnings;
    std::vector<std::string> messages;  // "caption|text"
    int released = 0;
    int locked = 0;  // 1 the field, 2 the field and the browse button
    bool closeOffered = false;
    int fatalFinished = 0;
    bool fatalWithScript = false;
    bool acceptLicense = false;
    std::vector<std::string> licenses;  // "caption|text" of each licence shown
    bool licenseInTempMode = false;
    std::string yesNoAnswers;            // 'Y' or 'N', consumed; No when used up
    std::vector<std::string> questions;  // "question|caption"
    std::function<void()> whileAsking;   // runs while a question is open
    bool echoErrors = false;             // error lines also go to stderr (death tests)
    bool windowVisible = true;           // whether hideWindow finds the window shown
    int hidden = 0, shown = 0;
    bool pressCancel = false;
    std::string typedDestination;
    int installPresses = 0;
    int pumps = 0;

    int errorLines() const;
    bool logged(const std::string& fragment) const;
};

// Each test runs in its own empty folder, with a fresh run, a RecordingUi and the flow
// over both; the run's hooks are bound to them.
class RunTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    static std::string ReadFile(const std::string& path);
    static void WriteFile(const std::string& path, const std::string& data);
    static bool pathExists(const std::string& path);

    RunState run = {};
    RecordingUi ui;
    InstallFlow flow{run, ui};
    std::string folder;
    std::string previous;
};
