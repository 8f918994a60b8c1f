#include "app/install_flow.h"

#include <gtest/gtest.h>
#include <iconv.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "app/run_hooks.h"
#include "app/run_state.h"
#include "archive/file_header.h"
#include "base/exit_code.h"
#include "base/os_posix.h"
#include "base/ui_text.h"
#include "support/archive_builder.h"
#include "support/test_env.h"

namespace {

std::vector<uint32_t> gSleeps;

std::string cp1252ToUtf8(const std::string& text) {
    iconv_t convert = iconv_open("UTF-8", "CP1252");
    std::string out(text.size() * 3, 0);
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size(), outLeft = out.size();
    char* to = &out[0];
    iconv(convert, &in, &inLeft, &to, &outLeft);
    iconv_close(convert);
    out.resize(out.size() - outLeft);
    return out;
}

void recordSleep(uint32_t milliseconds) { gSleeps.push_back(milliseconds); }

// Whole runs of an installer, as the start dialog drives them, with the RecordingUi as
// the user.
class InstallFlowTest : public RunTest {
protected:
    void SetUp() override {
        RunTest::SetUp();
        gSleeps.clear();
        os::posix::SetSleepHook(recordSleep);
        mkdir("tmp", 0777);
        mkdir("home", 0777);
        setenv("TMPDIR", (folder + "/tmp").c_str(), 1);
        setenv("KIVSFX_SETTINGS", (folder + "/settings").c_str(), 1);
        setenv("HOME", (folder + "/home").c_str(), 1);
        // Records its arguments, folder, "sfxname" and whether the payload is there yet.
        WriteFile("probe.sh",
                  "#!/bin/sh\n"
                  "{ printf 'args:'; for a in \"$@\"; do printf '[%s]' \"$a\"; done;\n"
                  "  [ -e payload.txt ] && p=yes || p=no\n"
                  "  printf ' cwd:%s sfx:%s payload:%s\\n' \"$(pwd)\" \"$sfxname\" $p; } >>\"" +
                      folder + "/probe.log\"\n");
        chmod("probe.sh", 0755);
        probe = "\"" + folder + "/probe.sh\"";
    }
    void TearDown() override {
        os::posix::SetSleepHook(nullptr);
        for (const char* name : {"TMPDIR", "KIVSFX_SETTINGS", "HOME", "XDG_DESKTOP_DIR"}) {
            unsetenv(name);
        }
        RunTest::TearDown();
    }

    ArchiveBuilder makeInstaller(const std::string& script) {
        ArchiveBuilder b;
        b.prefix(std::string(64, 'S')).marker().mainHeader();  // a stub in front
        if (!script.empty()) b.subBlock("CMT", script);
        return b.file("payload.txt", "new payload").file("sub\\more.txt", "more");
    }

    // One run: a fresh run state, the command line, the dialog, the end; the exit code.
    int runCase(const ArchiveBuilder& installer, const char* tail = " /s") {
        installer.writeTo(folder + "/setup.bin");
        memset(&run, 0, sizeof run);
        resetErrors();
        beginRun(run, (std::string("\"setup.exe\"") + tail).c_str());
        snprintf(run.programPath, sizeof run.programPath, "%s/setup.bin", folder.c_str());
        setenv("sfxname", run.programPath, 1);
        ui.runStartDialog(flow);
        const int code = flow.endRun();
        while (wait(nullptr) > 0) {
        }
        // The run ends in its destination; the checks look from the test's folder.
        EXPECT_EQ(chdir(folder.c_str()), 0);
        return code;
    }
    std::string probeOutput() { return ReadFile(folder + "/probe.log"); }
    std::string probeLine(const std::string& args, const std::string& cwd, bool payload) {
        return "args:" + args + " cwd:" + cwd + " sfx:" + folder +
               "/setup.bin payload:" + (payload ? "yes" : "no") + "\n";
    }

    std::string probe;
};

TEST_F(InstallFlowTest, SilentInstallRunsPresetupBeforeAndSetupAfter) {
    const int code = runCase(makeInstaller("Path=.\\dest\\deeper\r\nPresetup=" + probe +
                                           " pre\r\nSetup=" + probe + " post\r\n"));
    EXPECT_EQ(code, 0);
    const std::string dest = folder + "/dest/deeper";
    EXPECT_EQ(ReadFile(dest + "/payload.txt"), "new payload");
    EXPECT_EQ(ReadFile(dest + "/sub/more.txt"), "more");
    EXPECT_EQ(probeOutput(),
              probeLine("[pre][/s]", dest, false) + probeLine("[post][/s]", dest, true));
    EXPECT_EQ(gSleeps, (std::vector<uint32_t>{200, 1000}));   // documents, not .exe files
    EXPECT_EQ(ui.information, std::vector<std::string>{""});  // only emptied for the log
}

TEST_F(InstallFlowTest, DialogShowsTextsAndCaption) {
    const int code =
        runCase(makeInstaller("Title=My Setup\nText=Hello\nText=World\nPath=.\\d\n"), "");
    EXPECT_EQ(code, 0);
    EXPECT_EQ(ui.caption, "My Setup");
    ASSERT_EQ(ui.information.size(), 3u);
    EXPECT_EQ(ui.information[0], "      ");  // the default text without its messages
    EXPECT_EQ(ui.information[1], "Hello<br>World");
    EXPECT_EQ(ui.information[2], "");  // emptied for the log at Install
    EXPECT_TRUE(pathExists("d/payload.txt"));
    EXPECT_EQ(ui.locked, 0);
}

TEST_F(InstallFlowTest, DeclinedLicenceInstallsNothing) {
    const std::string script = "License=Terms\n{\nRead me\n}\nSetup=" + probe + "\n";
    EXPECT_EQ(runCase(makeInstaller(script), ""), 255);
    EXPECT_EQ(ui.licenses, std::vector<std::string>{"Terms|Read me\r\n"});
    EXPECT_FALSE(pathExists("payload.txt"));
    EXPECT_FALSE(pathExists("probe.log"));
    EXPECT_EQ(run.sessionState, SessionState::Finished);

    ui.acceptLicense = true;
    EXPECT_EQ(runCase(makeInstaller(script), ""), 0);
    EXPECT_TRUE(pathExists("payload.txt"));
    EXPECT_TRUE(pathExists("probe.log"));
}

// The licence step learns whether the installation runs from a temporary folder.
TEST_F(InstallFlowTest, LicenceKnowsAboutTempMode) {
    ui.acceptLicense = true;
    EXPECT_EQ(runCase(makeInstaller("License\n{\nRead me\n}\n"), ""), 0);
    EXPECT_FALSE(ui.licenseInTempMode);
    EXPECT_EQ(runCase(makeInstaller("TempMode\nLicense\n{\nRead me\n}\n"), ""), 0);
    EXPECT_TRUE(ui.licenseInTempMode);
}

// The user's answers reach the run through the flow: one password serves every encrypted
// file; cancelling the password question cancels the run (a plain line names the file,
// Setup does not run, the exit code is 255), and Cancel in the replace prompt ends it.
TEST_F(InstallFlowTest, PromptAnswersServeOrCancelTheRun) {
    const std::string script = "Path=.\\d\nSetup=" + probe + "\n";
    FileSpec first;
    first.name = "secret1.txt";
    first.data = "one";
    first.extraFlags = kFileEncrypted;
    FileSpec second = first;
    second.name = "secret2.txt";
    ArchiveBuilder encrypted = makeInstaller(script);
    encrypted.file(first).file(second).end();

    ui.passwordToGive = "pw";
    EXPECT_EQ(runCase(encrypted, " /s"), 3);  // nothing decrypts: both reported as damaged
    EXPECT_EQ(ui.passwordAsked, std::vector<std::string>{"secret1.txt"});
    EXPECT_EQ(ui.errorLines(), 2);
    EXPECT_FALSE(pathExists("d/secret1.txt") || pathExists("d/secret2.txt"));
    EXPECT_FALSE(pathExists("probe.log"));  // errors were logged

    ui.passwordAsked.clear();
    ui.passwordToGive = "";
    ui.log.clear();
    EXPECT_EQ(runCase(encrypted, " /s"), 255);
    EXPECT_EQ(ui.passwordAsked, std::vector<std::string>{"secret1.txt"});
    char line[1024];
    snprintf(line, sizeof line, uiText(MsgNoPassword), "secret1.txt");
    ASSERT_FALSE(ui.log.empty());
    EXPECT_EQ(ui.log.back().text, line);
    EXPECT_FALSE(ui.log.back().isError);  // the user chose to stop
    EXPECT_EQ(ui.errorLines(), 0);
    EXPECT_FALSE(pathExists("probe.log"));

    // Cancel in the replace prompt ends the run at once: the next file is not extracted and
    // Setup does not run.
    unlink("d/sub/more.txt");
    ui.replaceAnswers = "C";
    EXPECT_EXIT(runCase(makeInstaller(script), " /s"), ::testing::ExitedWithCode(255), "");
    EXPECT_TRUE(pathExists("d/payload.txt"));  // kept
    EXPECT_FALSE(pathExists("d/sub/more.txt"));
    EXPECT_FALSE(pathExists("probe.log"));
}

TEST_F(InstallFlowTest, SilentSwitchSkipsTheLicence) {
    EXPECT_EQ(runCase(makeInstaller("License\n{\nRead me\n}\n"), " /s"), 0);
    EXPECT_TRUE(ui.licenses.empty());
    EXPECT_TRUE(pathExists("payload.txt"));
    // The script's own Silent=2 still shows it.
    EXPECT_EQ(runCase(makeInstaller("Silent\nLicense\n{\nRead me\n}\n"), ""), 255);
    EXPECT_EQ(ui.licenses.size(), 1u);
    EXPECT_EQ(ui.locked, 0);
    // Without a licence it starts by itself, the destination locked.
    EXPECT_EQ(runCase(makeInstaller("Silent\nPath=.\\d\n"), ""), 0);
    EXPECT_EQ(ui.locked, 1);
    EXPECT_TRUE(pathExists("d/payload.txt"));
}

TEST_F(InstallFlowTest, TempModeInstallsIntoATemporaryFolderAndRemovesIt) {
    mkdir("tmp/KivSFX0", 0777);  // taken: the next number is used
    const int code = runCase(makeInstaller("TempMode\nSetup=" + probe + "\n"), " /s");
    EXPECT_EQ(code, 0);
    const std::string temp = folder + "/tmp/KivSFX1";
    // The Setup program was waited for, inside the folder, with the payload there.
    EXPECT_EQ(probeOutput(), probeLine("[/s]", temp, true));
    EXPECT_EQ(gSleeps, std::vector<uint32_t>{7000});
    EXPECT_FALSE(pathExists(temp));
    EXPECT_TRUE(pathExists("tmp/KivSFX0"));
    EXPECT_EQ(ui.locked, 2);
    EXPECT_FALSE(pathExists("payload.txt"));
}

TEST_F(InstallFlowTest, TempModeQuestion) {
    ui.yesNoAnswers = "N";
    EXPECT_EQ(runCase(makeInstaller("TempMode=Install now?@Setup\nSetup=" + probe + "\n"), ""),
              255);
    EXPECT_EQ(ui.questions, std::vector<std::string>{"Install now?|Setup"});
    EXPECT_TRUE(run.tempDeclined);
    EXPECT_FALSE(pathExists("probe.log"));
    EXPECT_FALSE(pathExists("tmp/KivSFX0"));

    ui.yesNoAnswers = "Y";
    EXPECT_EQ(runCase(makeInstaller("TempMode=Install now?@Setup\nSetup=" + probe + "\n"), ""), 0);
    EXPECT_EQ(probeOutput(), probeLine("", folder + "/tmp/KivSFX0", true));
    EXPECT_FALSE(pathExists("tmp/KivSFX0"));
}

TEST_F(InstallFlowTest, TempModeNeverEntersALinkPlantedWhileTheQuestionIsOpen) {
    mkdir("target", 0777);
    WriteFile("target/own.txt", "mine");
    ui.yesNoAnswers = "Y";
    ui.whileAsking = [this] {
        ASSERT_EQ(symlink((folder + "/target").c_str(), (folder + "/tmp/KivSFX0").c_str()), 0);
    };
    EXPECT_EQ(runCase(makeInstaller("TempMode=Install now?@Setup\nSetup=" + probe + "\n"), ""), 0);
    // The installation went on in the next folder, which it made, and removed it.
    EXPECT_EQ(ui.destination, folder + "/tmp/KivSFX1");
    EXPECT_EQ(probeOutput(), probeLine("", folder + "/tmp/KivSFX1", true));
    EXPECT_FALSE(pathExists("tmp/KivSFX1"));
    EXPECT_FALSE(pathExists("target/payload.txt"));
    EXPECT_EQ(ReadFile("target/own.txt"), "mine");
    struct stat st;
    ASSERT_EQ(lstat("tmp/KivSFX0", &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST_F(InstallFlowTest, TempFolderReplacedBeforeTheExtractionStopsTheRun) {
    // The Presetup program stands for whoever swaps the folder after it was made.
    mkdir("target", 0777);
    WriteFile("target/own.txt", "mine");
    WriteFile("swap.sh", "#!/bin/sh\ncd .. && mv KivSFX0 \"" + folder + "/aside\" && ln -s \"" +
                             folder + "/target\" KivSFX0\n");
    chmod("swap.sh", 0755);
    ui.echoErrors = true;
    const std::string script =
        "TempMode\nPresetup=\"" + folder + "/swap.sh\"\nSetup=" + probe + "\n";
    EXPECT_EXIT(runCase(makeInstaller(script), " /s"), ::testing::ExitedWithCode(9),
                "tmp/KivSFX0 byla nahrazena");
    EXPECT_EQ(ReadFile("target/own.txt"), "mine");
    EXPECT_FALSE(pathExists("target/payload.txt"));
    EXPECT_FALSE(pathExists("aside/payload.txt"));
    EXPECT_FALSE(pathExists("probe.log"));
}

TEST_F(InstallFlowTest, CancelledTempModeLeavesAFolderNamedLikeItsOwn) {
    // Regression: the user's own folder happened to carry the temporary folder's name and
    // was the current folder of a run cancelled before it entered its temporary folder.
    mkdir("KivSFX0", 0777);
    WriteFile("KivSFX0/precious.doc", "mine");
    ASSERT_EQ(chdir("KivSFX0"), 0);
    ui.pressCancel = true;
    EXPECT_EQ(runCase(makeInstaller("TempMode\n"), ""), 255);
    EXPECT_EQ(ReadFile(folder + "/KivSFX0/precious.doc"), "mine");

    // A destination that cannot be entered ends the run the same way.
    ui.pressCancel = false;
    ui.typedDestination = folder + "/KivSFX0/precious.doc/x";
    EXPECT_EQ(runCase(makeInstaller("TempMode\n"), ""), 1);
    EXPECT_EQ(ReadFile(folder + "/KivSFX0/precious.doc"), "mine");
}

TEST_F(InstallFlowTest, UnavailableDestination) {
    WriteFile("file", "x");
    const std::string script = "Path=.\\file\\sub\nSetup=" + probe + "\n";
    EXPECT_EQ(runCase(makeInstaller(script), ""), 1);
    ASSERT_EQ(ui.warnings.size(), 1u);
    EXPECT_EQ(ui.warnings[0], std::string("\"file\\sub\"\n") + uiText(MsgFolderUnavailable));
    EXPECT_EQ(run.errorCount, 1);
    EXPECT_FALSE(pathExists("probe.log"));
    EXPECT_FALSE(pathExists("payload.txt"));
}

TEST_F(InstallFlowTest, ErrorsKeepTheDialogOpenAndSkipSetup) {
    FileSpec bad;
    bad.name = "bad.txt";
    bad.data = "damaged";
    bad.badCrc = true;
    ArchiveBuilder installer = makeInstaller("Setup=" + probe + "\n");
    installer.file(bad).end();
    EXPECT_EQ(runCase(installer, " /s"), 3);
    EXPECT_TRUE(ui.closeOffered);
    EXPECT_EQ(ui.installPresses, 2);  // Install, then Close
    EXPECT_EQ(ui.warnings, std::vector<std::string>{uiText(MsgDamagedSummary)});
    EXPECT_FALSE(pathExists("probe.log"));
}

TEST_F(InstallFlowTest, CancelBeforeInstall) {
    ui.pressCancel = true;
    EXPECT_EQ(runCase(makeInstaller("Setup=" + probe + "\n"), ""), 255);
    EXPECT_FALSE(pathExists("payload.txt"));
    EXPECT_FALSE(pathExists("probe.log"));
}

TEST_F(InstallFlowTest, SavedPathComesBackInTheNextRun) {
    const std::string script = "SavePath\nPath=.\\Product\n";
    ui.typedDestination = "Other";
    EXPECT_EQ(runCase(makeInstaller(script), ""), 0);
    EXPECT_TRUE(pathExists("Other/payload.txt"));
    EXPECT_EQ(ReadFile("settings"), "HKCU\\Software\\Tessel SFX\tProduct\tOther\n");

    ui.typedDestination.clear();
    ui.choices.clear();
    ui.pressCancel = true;
    runCase(makeInstaller(script), "");
    EXPECT_EQ(ui.destination, "Other");
    EXPECT_EQ(ui.choices, (std::vector<std::string>{"Product", "Other"}));
}

TEST_F(InstallFlowTest, OverwriteAndDeleteBeforeExtraction) {
    mkdir("d", 0777);
    WriteFile("d/payload.txt", "old");
    WriteFile("d/a.tmp", "x");
    mkdir("d/cache.tmp", 0777);
    WriteFile("d/keep.dat", "x");
    EXPECT_EQ(runCase(makeInstaller("Path=.\\d\nOverwrite=2\nDelete=*.tmp\n")), 0);
    EXPECT_EQ(ReadFile("d/payload.txt"), "old");
    EXPECT_FALSE(pathExists("d/a.tmp"));
    EXPECT_FALSE(pathExists("d/cache.tmp"));
    EXPECT_TRUE(pathExists("d/keep.dat"));
    EXPECT_EQ(runCase(makeInstaller("Path=.\\d\nOverwrite\n")), 0);
    EXPECT_EQ(ReadFile("d/payload.txt"), "new payload");
}

TEST_F(InstallFlowTest, ShortcutOnTheDesktop) {
    setenv("XDG_DESKTOP_DIR", (folder + "/desk").c_str(), 1);
    EXPECT_EQ(runCase(makeInstaller("Path=.\\d\nShortcut=D,payload.txt,Group,Read me,Notes\n")), 0);
    EXPECT_EQ(ReadFile("desk/Group/Notes.desktop"),
              "[Desktop Entry]\nType=Application\nName=Notes\nExec=\"" + folder +
                  "/d/payload.txt\"\nComment=Read me\nPath=" + folder + "/d\n");
}

TEST_F(InstallFlowTest, NoArchiveNoScript) {
    memset(&run, 0, sizeof run);
    WriteFile("setup.bin", "just a program");
    beginRun(run, "\"setup.exe\" /s");
    snprintf(run.programPath, sizeof run.programPath, "%s/setup.bin", folder.c_str());
    ui.runStartDialog(flow);
    EXPECT_EQ(flow.endRun(), 1);
    EXPECT_EQ(run.scriptLength, 0);
}

TEST_F(InstallFlowTest, DestinationSwitchReplacesPathAndCurrentFolder) {
    const std::string script = "Path=.\\script\nSetup=" + probe + "\n";
    // Relative: from the folder the installer started in; the folders are created.
    EXPECT_EQ(runCase(makeInstaller(script), " /s /d=given\\deeper"), 0);
    const std::string dest = folder + "/given/deeper";
    EXPECT_EQ(ui.destination, dest);
    EXPECT_EQ(ReadFile(dest + "/payload.txt"), "new payload");
    EXPECT_FALSE(pathExists("script"));
    // The whole tail, the switches included, still reaches Setup.
    EXPECT_EQ(probeOutput(), probeLine("[/s][/d=given\\deeper]", dest, true));

    // Quoted with a blank, without /s, without a script: the field shows it.
    EXPECT_EQ(runCase(makeInstaller(""), " \"/d=with blank\""), 0);
    EXPECT_TRUE(pathExists("with blank/payload.txt"));
    // A TempMode folder still takes the place of the destination.
    EXPECT_EQ(runCase(makeInstaller("TempMode\n"), " /s /d=notused"), 0);
    EXPECT_FALSE(pathExists("notused"));
}

TEST_F(InstallFlowTest, LogFileHoldsTheLogInUtf8AndTheExitCode) {
    FileSpec bad;
    bad.name = "caf\x82.txt";  // stored in the OEM code page; the error line names it
    bad.data = "damaged";
    bad.badCrc = true;
    ArchiveBuilder installer = makeInstaller("Path=.\\d\n");
    installer.file(bad).end();
    EXPECT_EQ(runCase(installer, " /s /log=run.log"), 3);
    // Created in the starting folder, not in the destination; one line per log line, the
    // summary box's text on one line, then the code; all of it from 1252 into UTF-8.
    std::string expected;
    for (const LogLine& line : ui.log) expected += line.text + "\r\n";
    std::string summary = uiText(MsgDamagedSummary);
    std::replace(summary.begin(), summary.end(), '\n', ' ');
    char last[256];
    snprintf(last, sizeof last, uiText(MsgExitCodeLine), 3, uiText(MsgExitSuccess + 3));
    expected += summary + "\r\n" + last + "\r\n";
    const std::string log = ReadFile("run.log");
    EXPECT_EQ(log, cp1252ToUtf8(expected));
    EXPECT_NE(log.find("caf\xc3\xa9.txt"), std::string::npos) << log;  // é
    EXPECT_FALSE(pathExists("d/run.log"));

    // An existing log file is emptied; a clean run ends with code 0.
    EXPECT_EQ(runCase(makeInstaller(""), " /log=run.log"), 0);
    const std::string clean = ReadFile("run.log");
    snprintf(last, sizeof last, uiText(MsgExitCodeLine), 0, uiText(MsgExitSuccess));
    const std::string lastLine = cp1252ToUtf8(std::string(last) + "\r\n");
    ASSERT_GE(clean.size(), lastLine.size());
    EXPECT_EQ(clean.substr(clean.size() - lastLine.size()), lastLine);
    EXPECT_EQ(clean.find(uiText(MsgDamagedSummary)), std::string::npos);
}

TEST_F(InstallFlowTest, LogFileThatCannotBeCreatedIsAWarning) {
    const int code = runCase(makeInstaller("Setup=" + probe + "\n"), " /s /log=missing/run.log");
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(ui.logged("missing/run.log"));
    EXPECT_EQ(ui.errorLines(), 0);
    EXPECT_TRUE(pathExists("payload.txt"));
    EXPECT_TRUE(pathExists("probe.log"));  // Setup ran: the installation went through
    EXPECT_FALSE(pathExists("missing"));
}

TEST_F(InstallFlowTest, SetupRunsBeforeTheDialogsReleaseTheirResources) {
    // The Setup pass ends with the pause after a document; the release comes after it.
    struct OrderUi : RecordingUi {
        size_t sleepsAtRelease = 99;
        void releaseResources() override { sleepsAtRelease = gSleeps.size(); }
    } order;
    installRunHooks(run, &order);
    InstallFlow orderFlow(run, order);
    makeInstaller("Setup=" + probe + "\n").writeTo(folder + "/setup.bin");
    beginRun(run, "setup.exe /s");
    snprintf(run.programPath, sizeof run.programPath, "%s/setup.bin", folder.c_str());
    order.runStartDialog(orderFlow);
    EXPECT_EQ(orderFlow.endRun(), 0);
    while (wait(nullptr) > 0) {
    }
    EXPECT_EQ(gSleeps, std::vector<uint32_t>{1000});
    EXPECT_EQ(order.sleepsAtRelease, 1u);
    installRunHooks(run, &ui);
}

TEST_F(InstallFlowTest, HelpListsTheSwitchesAndExitCodes) {
    beginRun(run, "setup.exe /?");
    EXPECT_TRUE(run.helpRequested);
    showSwitchHelp(ui);
    ASSERT_EQ(ui.messages.size(), 1u);
    const std::string& message = ui.messages[0];
    EXPECT_EQ(message.find(std::string(uiText(MsgSwitchesCaption)) + "|"), 0u);
    for (uint32_t number = MsgSwitchSilent; number <= MsgSwitchHelp; number++) {
        EXPECT_NE(message.find(uiText(number)), std::string::npos) << number;
    }
    EXPECT_NE(message.find(std::string("\n255\t") + uiText(MsgExitUserBreak)), std::string::npos);
}

}  // namespace

namespace {

class FlowCommandsTest : public RunTest {};

TEST_F(FlowCommandsTest, CancelEndsTheDialogUnlessAnExtractionHasErrors) {
    struct Case {
        bool extracting;
        int errors;
        SessionState state;
        DialogEnd end;
    };
    const Case kCases[] = {
        {false, 0, SessionState::Finished, DialogEnd::Rejected},
        {false, 2, SessionState::Finished, DialogEnd::Rejected},
        {true, 0, SessionState::Finished, DialogEnd::Rejected},
        {true, 1, SessionState::CancelRequested, DialogEnd::StaysOpen},
    };
    for (const Case& c : kCases) {
        run.sessionState = SessionState::Running;
        run.extracting = c.extracting;
        run.errorCount = c.errors;
        EXPECT_EQ(flow.cancelPressed(), c.end);
        EXPECT_EQ(run.sessionState, c.state);
    }
}

TEST_F(FlowCommandsTest, InstallAfterAFatalStopOnlyCloses) {
    run.fatalStop = true;
    run.errorCount = 1;
    ui.destination = folder + "/never";
    EXPECT_EQ(flow.installPressed(), DialogEnd::StaysOpen);
    EXPECT_EQ(run.sessionState, SessionState::Finished);
    EXPECT_TRUE(run.closeState);
    EXPECT_FALSE(pathExists("never"));
    EXPECT_EQ(flow.installPressed(), DialogEnd::Accepted);
}

TEST_F(FlowCommandsTest, FatalStopShowsTheLogAndRemovesTheTemporaryFolder) {
    mkdir("KivSFX0", 0777);
    WriteFile("KivSFX0/half", "x");
    ASSERT_EQ(chdir("KivSFX0"), 0);
    run.tempMode = true;
    run.extracting = true;
    snprintf(run.createdTempFolder, sizeof run.createdTempFolder, "%s/KivSFX0", folder.c_str());
    finishAfterFatalError(run, ui);
    EXPECT_EQ(ui.fatalFinished, 1);
    EXPECT_FALSE(ui.fatalWithScript);  // without a script the dialog may close at once
    EXPECT_TRUE(run.closeState && run.fatalStop);
    EXPECT_FALSE(run.extracting);
    EXPECT_FALSE(pathExists(folder + "/KivSFX0"));
    run.scriptLength = 1;
    finishAfterFatalError(run, ui);
    EXPECT_TRUE(ui.fatalWithScript);
    run.scriptLength = 0;
}

}  // namespace
