/*
 * RecordingUi answers every installer prompt from scripted strings that are consumed front to
 * back, and it records each call in public vectors and counters for the tests to check. RunTest
 * gives each test fixed code pages, cleared failures, and the run's hooks bound to its run and ui.
 * It then moves into a fresh temporary folder. TearDown undoes this in order: it frees the run's
 * texts, rebinds the hooks to a run that outlives the fixture, returns to the previous folder and
 * deletes the temporary one. The static file helpers work relative to the temporary folder once
 * SetUp has changed into it.
 */
#include "support/test_env.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "app/install_flow.h"
#include "app/run_hooks.h"
#include "app/run_state.h"
#include "base/charset.h"
#include "base/exit_code.h"
#include "base/memory.h"
#include "base/os_posix.h"
#include "base/strings.h"

bool RecordingUi::announceFile(const char* name, bool skipping) {
    // Skipped files are recorded with a "skip " prefix, so one list shows both kinds.
    announced.push_back(std::string(skipping ? "skip " : "") + name);
    return true;
}

void RecordingUi::reportProgress(uint64_t, uint64_t done) { lastDone = done; }

void RecordingUi::appendLog(const char* text, bool isError) {
    log.push_back({text, isError});
    if (isError && echoErrors) fprintf(stderr, "%s\n", text);
}

ReplaceAnswer RecordingUi::askReplace(const char* name, uint64_t, uint32_t) {
    replaceAsked.push_back(name);
    // Reads one answer per question. 'N', any unknown letter and an exhausted script all give No.
    if (replaceAnswers.empty()) return ReplaceAnswer::No;
    const char answer = replaceAnswers[0];
    replaceAnswers.erase(0, 1);
    switch (answer) {
        case 'Y':
            return ReplaceAnswer::Yes;
        case 'A':
            return ReplaceAnswer::YesToAll;
        case 'S':
            return ReplaceAnswer::NoToAll;
        case 'R':
            return ReplaceAnswer::Rename;
        case 'C':
            return ReplaceAnswer::Cancel;
        default:
            return ReplaceAnswer::No;
    }
}

bool RecordingUi::askNewName(char* name) {
    // Counted even when the prompt is refused, so tests can see it was reached.
    renamesAsked++;
    if (renameTo.empty()) return false;
    CopyString(name, renameTo.c_str());
    return true;
}

bool RecordingUi::askPassword(char* password, const char* name) {
    passwordAsked.push_back(name);
    // The password buffer is filled even when empty, and an empty password reports the prompt as
    // cancelled.
    CopyString(password, passwordToGive.c_str());
    return !passwordToGive.empty();
}
bool RecordingUi::askRetryWrite(const char*) { return false; }

void RecordingUi::runStartDialog(InstallFlow& flow) {
    // When the flow closes at once, nothing is pressed and installPresses stays 0.
    if (flow.initialiseStartDialog() == StartAction::Close) return;
    if (pressCancel) {
        flow.cancelPressed();
        return;
    }
    if (!typedDestination.empty()) destination = typedDestination;
    installPresses++;
    // Install is pressed a second time only when the first press leaves the dialog open, so
    // installPresses ends as 1 or 2.
    if (flow.installPressed() == DialogEnd::StaysOpen) {
        installPresses++;
        flow.installPressed();
    }
}

void RecordingUi::getDestination(char* out, int capacity) {
    CopyBounded(out, destination.c_str(), static_cast<size_t>(capacity));
}

bool RecordingUi::runLicense(const char* licenseCaption, const char* text, bool tempMode) {
    licenseInTempMode = tempMode;
    licenses.push_back(std::string(licenseCaption) + "|" + text);
    return acceptLicense;
}

bool RecordingUi::askYesNo(const char* question, const char* questionCaption) {
    questions.push_back(std::string(question) + "|" + questionCaption);
    // Runs before the answer is taken, so the hook sees the state while the question is still
    // open.
    if (whileAsking) whileAsking();
    if (yesNoAnswers.empty()) return false;
    const char answer = yesNoAnswers[0];
    yesNoAnswers.erase(0, 1);
    return answer == 'Y';
}

bool RecordingUi::hideWindow() {
    // Counts the call and reports windowVisible without changing it.
    hidden++;
    return windowVisible;
}

int RecordingUi::errorLines() const {
    int n = 0;
    // Each error line adds 1 through the bool.
    for (const LogLine& l : log) n += l.isError;
    return n;
}

bool RecordingUi::logged(const std::string& fragment) const {
    for (const LogLine& l : log) {
        if (l.text.find(fragment) != std::string::npos) return true;
    }
    return false;
}

void RunTest::SetUp() {
    os::posix::SetCodePages(1252, 850);
    os::posix::ClearFailures();
    InitLeadBytes();
    gErrors.exitCode = ExitCode::Success;
    installRunHooks(run, &ui);
    char cwd[4096];
    // If getcwd fails, TearDown returns to /tmp instead.
    previous = getcwd(cwd, sizeof cwd) ? cwd : "/tmp";
    char templ[] = "/tmp/kivsfx-test.XXXXXX";
    // mkdtemp fills in the XXXXXX in place, and folder keeps the created name.
    folder = mkdtemp(templ);
    ASSERT_EQ(chdir(folder.c_str()), 0);
}

void RunTest::TearDown() {
    MemFree(run.scriptText);
    MemFree(run.infoText);
    MemFree(run.licenseText);
    // The hooks outlive the fixture: they are bound to a run that stays.
    static RunState idle;
    installRunHooks(idle, nullptr);
    os::posix::ClearFailures();
    ASSERT_EQ(chdir(previous.c_str()), 0);
    // Write permission is restored first, so that rm can remove anything a test made read-only.
    const std::string command = "chmod -R u+w '" + folder + "' && rm -rf '" + folder + "'";
    (void)system(command.c_str());
}

std::string RunTest::ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void RunTest::WriteFile(const std::string& path, const std::string& data) {
    std::ofstream out(path, std::ios::binary);
    out << data;
}

bool RunTest::pathExists(const std::string& path) {
    struct stat st;
    // lstat does not follow links, so a dangling symbolic link still counts as existing.
    return lstat(path.c_str(), &st) == 0;
}
