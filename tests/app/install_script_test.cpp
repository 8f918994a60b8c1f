/*
 * Tests the installer script interpreter in two ways. The static helpers (readScriptLine,
 * splitParameters, readTextBlock, unescapeQuestion) are called directly on literal text. Command
 * tests run InstallScript one pass at a time against the fixture's run state and recording ui.
 * RecordingActions stands in for every system effect, so a test checks strings instead of files,
 * programs or links. The run, ui and actions objects last for a whole test, so table-driven cases
 * set or clear each field they check before each run.
 */
#include "app/install_script.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "app/run_state.h"
#include "base/memory.h"
#include "base/os.h"
#include "support/test_env.h"

namespace {

// Records what the script asks of the system instead of doing it.
class RecordingActions : public ScriptActions {
public:
    // The "pre " or "setup " prefix keeps the pass kind in the same vector as the command, so one
    // comparison checks both the order and which pass started each program.
    void runProgram(char* command, bool beforeExtraction) override {
        programs.push_back(std::string(beforeExtraction ? "pre " : "setup ") + command);
    }
    void deleteEntries(const char* pattern) override { deletions.push_back(pattern); }
    void writeShortcut(const char* target, const char* linkPath, const char* folder,
                       const char* description, const char* arguments,
                       const char* iconLocation) override {
        auto orNone = [](const char* s) { return s ? std::string(s) : std::string("<none>"); };
        shortcuts.push_back(std::string(target) + "|" + linkPath + "|" + folder + "|" +
                            orNone(description) + "|" + orNone(arguments) + "|" +
                            orNone(iconLocation));
    }
    // Returning "F<number>" puts the requested special-folder number into the expected link paths.
    // Setting haveFolders to false simulates a failed lookup, after which the interpreter writes
    // no shortcut.
    bool specialFolderPath(int folder, char* out) override {
        if (!haveFolders) return false;
        snprintf(out, 1024, "F%d", folder);
        return true;
    }
    // A null programFiles reports failure; PathForms expects this to leave a bare name such as
    // "Product" unchanged, as an empty string does.
    bool programFilesFolder(char* out) override {
        if (programFiles == nullptr) return false;
        snprintf(out, 1024, "%s", programFiles);
        return true;
    }
    // The path is left untouched when nothing is saved, so the script's own Path stays the
    // destination.
    void loadSavedPath(char* path) override {
        if (savedPath != nullptr) snprintf(path, 1024, "%s", savedPath);
    }

    std::vector<std::string> programs, deletions, shortcuts;
    bool haveFolders = true;
    const char* programFiles = "C:\\Program Files";
    const char* savedPath = nullptr;
};

class InstallScriptTest : public RunTest {
protected:
    // Each call builds a new interpreter over the same run, ui and actions. Effects therefore add
    // up across calls: a second Text run appends to the infoText left by the first.
    void runScript(const std::string& script, ScriptPass pass) {
        InstallScript interpreter(run, ui, actions);
        interpreter.runPass(script.c_str(), pass);
    }
    void runAll(const std::string& script) {
        // The passes run in the installer's order, so commands that depend on earlier passes, such
        // as the licence text or the temporary folder, see the state those passes left.
        for (ScriptPass pass :
             {ScriptPass::Prepare, ScriptPass::Dialog, ScriptPass::License, ScriptPass::TempFolder,
              ScriptPass::Presetup, ScriptPass::Delete, ScriptPass::Shortcut, ScriptPass::Setup}) {
            runScript(script, pass);
        }
    }
    RecordingActions actions;
};

// Reading stops when readScriptLine returns null; each line is cut to kLineSize - 1 characters.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    char line[kLineSize];
    for (const char* p = text.c_str(); (p = InstallScript::readScriptLine(p, line, kLineSize));) {
        lines.push_back(line);
    }
    return lines;
}

TEST(ReadScriptLine, SplitsAtCrLfAndCrLf) {
    using V = std::vector<std::string>;
    EXPECT_EQ(linesOf("a\nb\r\nc\rd"), (V{"a", "b", "c"}));  // the CR took the d
    EXPECT_EQ(linesOf("a\r"), (V{"a"}));                     // a last CR is consumed alone
    EXPECT_EQ(linesOf("a\rxb"), (V{"a", "b"}));              // a CR eats the character after it
    EXPECT_EQ(linesOf("a\r\r\nb"), (V{"a", "", "b"}));
    EXPECT_EQ(linesOf("\n\nx"), (V{"", "", "x"}));
    EXPECT_EQ(linesOf(""), V{});
    // An 8-byte buffer holds seven characters plus the terminator. "0123456789" becomes "0123456",
    // and the returned pointer resumes after the newline, at "z".
    char line[8];
    const char* rest = InstallScript::readScriptLine("0123456789\nz", line, sizeof line);
    EXPECT_STREQ(line, "0123456");  // cut to the buffer, the rest of the line skipped
    EXPECT_STREQ(rest, "z");
}

// Trailing empty parameters are dropped, so each case lists only the ones that matter. For this
// reason "a,\"\"" compares equal to {"a"}.
std::vector<std::string> params(const char* value) {
    static char out[InstallScript::kParameterCount][kLineSize];
    InstallScript::splitParameters(value, out);
    std::vector<std::string> result;
    for (auto& p : out) result.push_back(p);
    while (!result.empty() && result.back().empty()) result.pop_back();
    return result;
}

TEST(SplitParameters, CommasQuotesAndBlanks) {
    using V = std::vector<std::string>;
    struct Case {
        const char* value;
        V parameters;
    };
    const Case kCases[] = {
        {"a,b,c", {"a", "b", "c"}},
        {" a , \tb", {" a ", "b"}},  // blanks after a comma go, the others stay
        {"\"x,y\",z", {"x,y", "z"}},
        {"a\"b", {"a\"b"}},  // a lone mark is a character
        {"\"\"my app.exe\"\" -x", {"\"my app.exe\" -x"}},
        {"\"\",b", {"", "b"}},  // an empty quoted parameter
        {"a,\"\"", {"a"}},
        {"x\"\"y", {"x\"y"}},
        {"\"a\"\"b\",c", {"a\"b", "c"}},
        {"a\"b,c\"d", {"ab,cd"}},  // a quoted section may start inside a parameter
        {"1,2,3,4,5,6,7", {"1", "2", "3", "4", "5", "6"}},  // the sixth ends at a comma too
        {"", {}},
    };
    for (const Case& c : kCases) EXPECT_EQ(params(c.value), c.parameters) << c.value;
}

// readTextBlock returns heap memory that the caller releases with MemFree. Block lines end in
// CRLF, and trailing blanks and tabs are trimmed.
TEST(ReadTextBlock, BracesBlanksAndEnd) {
    struct Case {
        const char* text;
        const char* block;
    };
    const Case kCases[] = {
        {"{\nLine 1   \nLine 2\n}\nafter", "Line 1\r\nLine 2\r\n"},
        {"{\n{\nx\n{y\n}rest", "x\r\n{y\r\n"},  // '{' is skipped only before the text
        {"a\tb \t \nc", "a\tb \t\r\nc\r\n"},    // only blanks are trimmed, up to the end
        {"}", ""},
        {"", ""},
    };
    for (const Case& c : kCases) {
        char* block = InstallScript::readTextBlock(c.text);
        EXPECT_STREQ(block, c.block) << c.text;
        MemFree(block);
    }
}

// The input is 40000 lines of 4 bytes, 160000 in all. The block is cut below kBlockSize but stays
// above 60000 bytes, so a long block is truncated, not rejected.
TEST(ReadTextBlock, LongBlocksAreCut) {
    std::string text;
    for (int i = 0; i < 40000; i++) text += "abc\n";
    char* block = InstallScript::readTextBlock(text.c_str());
    EXPECT_LE(strlen(block), static_cast<size_t>(InstallScript::kBlockSize - 1));
    EXPECT_GT(strlen(block), 60000u);
    MemFree(block);
}

// The budget is shared across calls and falls as lines are read. Once a line no longer fits, the
// budget ends at zero, so the next call on the same budget returns an empty block.
TEST(ReadTextBlock, BudgetBoundsTheBytesRead) {
    // Regression: thousands of Text lines each read the lines after them, the square of
    // the script's length in all; a pass now has a budget of bytes for its blocks.
    size_t budget = 9;
    char* block = InstallScript::readTextBlock("abc\r\nde\nfgh\n}\n", &budget);
    EXPECT_STREQ(block, "abc\r\nde\r\n");  // "fgh\n" would have cost 4 of the 2 left
    EXPECT_EQ(budget, 0u);
    MemFree(block);
    block = InstallScript::readTextBlock("x\n", &budget);
    EXPECT_STREQ(block, "");
    MemFree(block);
}

TEST(UnescapeQuestion, LineFeedsAndBackslashes) {
    char text[] = "One\\nTwo\\\\n \\x\\";
    InstallScript::unescapeQuestion(text);
    EXPECT_STREQ(text, "One\nTwo\\n \\x\\");
}

TEST_F(InstallScriptTest, SilentModes) {
    struct Case {
        const char* script;
        int before;
        int after;
    };
    const Case kCases[] = {
        {"Silent", 0, 2},   {"silent=1", 0, 1},           {"Silent = 1", 0, 0}, {"Silent=x", 0, 2},
        {"SILENT=0", 2, 0}, {"Silent=0", 1, 1},           {"Silent=2", 1, 1},   {"Silent=7", 0, 7},
        {"Silent=", 0, 2},  {"Silent=1\nSilent=0", 0, 1},
    };
    // Each case first sets its own starting silentMode, because run keeps the value from the
    // previous case.
    for (const Case& c : kCases) {
        run.silentMode = c.before;
        runScript(c.script, ScriptPass::Delete);  // every pass reads Silent
        EXPECT_EQ(run.silentMode, c.after) << c.script;
    }
}

TEST_F(InstallScriptTest, OverwriteModes) {
    struct Case {
        const char* script;
        bool overwriteBefore, skipBefore;
        bool overwriteAfter, skipAfter;
    };
    // In this table a bare or empty Overwrite, 1 and 3 set overwriteAll and clear skipAll. Any
    // value starting with 2 sets skipAll, and 0 clears both.
    const Case kCases[] = {
        {"Overwrite", false, true, true, false},    {"Overwrite=1", false, false, true, false},
        {"Overwrite=2x", true, false, false, true}, {"Overwrite=0", true, false, false, false},
        {"Overwrite=3", true, false, true, false},  {"overwrite=", false, true, true, false},
    };
    for (const Case& c : kCases) {
        run.replace.overwriteAll = c.overwriteBefore;
        run.replace.skipAll = c.skipBefore;
        runScript(c.script, ScriptPass::Shortcut);
        EXPECT_EQ(run.replace.overwriteAll, c.overwriteAfter) << c.script;
        EXPECT_EQ(run.replace.skipAll, c.skipAfter) << c.script;
    }
}

TEST_F(InstallScriptTest, TextJoinsWithBreaksAndReadsBlocks) {
    runScript("Text=a\nText=b", ScriptPass::Dialog);
    EXPECT_STREQ(run.infoText, "a<br>b");
    // infoText is heap memory held by run, and Text appends to it after a "<br>". It must be freed
    // and nulled before an independent run.
    MemFree(run.infoText);
    run.infoText = nullptr;

    runScript("Text\n{\nLine 1   \nLine 2\n}\nText=c", ScriptPass::Dialog);
    EXPECT_STREQ(run.infoText, "Line 1\r\nLine 2\r\n<br>c");
    MemFree(run.infoText);
    run.infoText = nullptr;

    runScript("Text=a\nText=b", ScriptPass::Prepare);  // only the Dialog pass collects
    EXPECT_EQ(run.infoText, nullptr);
}

TEST_F(InstallScriptTest, InformationTextStopsAtTheViewsLimit) {
    std::string script;
    // Seventy Text commands, each reading the 68000 bytes of 'x' lines after them, would far
    // exceed kInfoTextLimit. The text stops exactly at the limit, and a later Text adds nothing.
    for (int i = 0; i < 70; i++) script += "Text\n";  // each block reads all later lines
    for (int i = 0; i < 17; i++) script += std::string(4000, 'x') + "\n";  // a full block
    runScript(script, ScriptPass::Dialog);
    EXPECT_EQ(strlen(run.infoText), InstallScript::kInfoTextLimit);
    runScript("Text=more", ScriptPass::Dialog);
    EXPECT_EQ(strlen(run.infoText), InstallScript::kInfoTextLimit);
}

TEST_F(InstallScriptTest, BlockLinesAreCommandsToo) {
    // Lines inside a block are also read as commands, so Title=x both sets the caption and appears
    // in the text.
    runScript("Text\n{\nTitle=x\n}", ScriptPass::Dialog);
    EXPECT_EQ(ui.caption, "x");
    EXPECT_STREQ(run.infoText, "Title=x\r\n");
}

TEST_F(InstallScriptTest, TitleAllowsAnEmptyValue) {
    ui.caption = "before";
    runScript("Title=", ScriptPass::Dialog);
    EXPECT_EQ(ui.caption, "");
    // %NAME% is replaced only when the variable is set; an unset name stays literal.
    runScript("tItLe=Setup of %KIVSFX_TEST_NAME%", ScriptPass::Dialog);
    EXPECT_EQ(ui.caption, "Setup of %KIVSFX_TEST_NAME%");
    setenv("KIVSFX_TEST_NAME", "Demo", 1);
    runScript("Title=Setup of %KIVSFX_TEST_NAME%", ScriptPass::Dialog);
    unsetenv("KIVSFX_TEST_NAME");
    EXPECT_EQ(ui.caption, "Setup of Demo");
}

TEST_F(InstallScriptTest, PathForms) {
    struct Case {
        const char* script;
        const char* programFiles;
        const char* destination;
    };
    // ".\\" marks a path relative to the start folder, and drive or root paths are kept. A bare
    // name is joined to Program Files with exactly one backslash, and an empty or failed Program
    // Files leaves the name alone.
    const Case kCases[] = {
        {"Path=.\\Sub", "C:\\PF", "Sub"},
        {"Path=D:\\Apps", "C:\\PF", "D:\\Apps"},
        {"Path=\\Apps", "C:\\PF", "\\Apps"},
        {"Path=Product", "C:\\PF", "C:\\PF\\Product"},
        {"Path=Product", "C:\\PF\\", "C:\\PF\\Product"},
        {"Path=Product", "", "Product"},
        {"Path=Product", nullptr, "Product"},
        {"Path=", "C:\\PF", "C:\\PF\\"},
    };
    for (const Case& c : kCases) {
        actions.programFiles = c.programFiles;
        // choices is cleared for each case because the Dialog pass adds the destination to the
        // existing list.
        ui.choices.clear();
        runScript(c.script, ScriptPass::Dialog);
        EXPECT_EQ(ui.destination, c.destination) << c.script;
        EXPECT_STREQ(run.defaultDestination, c.destination) << c.script;
        EXPECT_EQ(ui.choices, std::vector<std::string>{c.destination}) << c.script;
    }
}

TEST_F(InstallScriptTest, SavedPathReplacesTheDestinationAndJoinsTheList) {
    actions.savedPath = "D:\\Other";
    // The saved path becomes the shown destination, but defaultDestination keeps the script's
    // Path, and both appear in the choice list.
    runScript("Path=C:\\Product", ScriptPass::Dialog);
    EXPECT_EQ(ui.destination, "D:\\Other");
    EXPECT_STREQ(run.defaultDestination, "C:\\Product");
    EXPECT_EQ(ui.choices, (std::vector<std::string>{"C:\\Product", "D:\\Other"}));
}

TEST_F(InstallScriptTest, CommandsActOnlyInTheirPasses) {
    const std::string script =
        "SavePath\nTempMode\nLicense=Terms\n{\nRead me\n}\nPresetup=pre.exe\nDelete=*.old\n"
        "Setup=setup.exe\nExtSign=whatever\n";
    // A Dialog pass alone changes no flag except licensePresent, and it starts no program and
    // deletes nothing.
    runScript(script, ScriptPass::Dialog);
    EXPECT_FALSE(run.savePath);
    EXPECT_FALSE(run.tempMode);
    EXPECT_TRUE(run.licensePresent);  // every pass notes a licence
    EXPECT_EQ(run.licenseText, nullptr);
    EXPECT_TRUE(actions.programs.empty());
    EXPECT_TRUE(actions.deletions.empty());

    runAll(script);
    EXPECT_TRUE(run.savePath);
    EXPECT_TRUE(run.tempMode);
    EXPECT_EQ(run.silentMode, 2);  // TempMode starts by itself
    EXPECT_STREQ(run.licenseCaption, "Terms");
    EXPECT_STREQ(run.licenseText, "Read me\r\n");
    EXPECT_EQ(actions.programs, (std::vector<std::string>{"pre pre.exe", "setup setup.exe"}));
    EXPECT_EQ(actions.deletions, std::vector<std::string>{"*.old"});
}

TEST_F(InstallScriptTest, TempModeChoosesAFreeFolderAndAsks) {
    setenv("TMPDIR", folder.c_str(), 1);
    // KivSFX0 is taken, so every case expects KivSFX1.
    ASSERT_EQ(mkdir((folder + "/KivSFX0").c_str(), 0777), 0);
    struct Case {
        const char* script;
        const char* question;  // null: not asked
    };
    // A comma or '@' separates the question from the caption, and a comma wins if both appear.
    // "\\n" is unescaped, and quotes protect a comma inside the question.
    const Case kCases[] = {
        {"TempMode=Install now?,Setup", "Install now?|Setup"},
        {"TempMode=Install now?@Setup", "Install now?|Setup"},
        {"TempMode=Line\\nnext@a@b", "Line\nnext|a@b"},
        {"TempMode=a@b,c", "a@b|c"},  // a comma wins over '@'
        {"TempMode=\"Go, now?\"", "Go, now?|"},
        {"TempMode", nullptr},
    };
    for (const Case& c : kCases) {
        ui.questions.clear();
        ui.yesNoAnswers = "Y";
        run.sessionState = SessionState::Running;
        runScript(c.script, ScriptPass::TempFolder);
        EXPECT_EQ(ui.destination, folder + "/KivSFX1") << c.script;
        EXPECT_STREQ(run.tempFolder, (folder + "/KivSFX1").c_str());
        if (c.question) {
            EXPECT_EQ(ui.questions, std::vector<std::string>{c.question}) << c.script;
        } else {
            EXPECT_TRUE(ui.questions.empty()) << c.script;
        }
        EXPECT_EQ(run.sessionState, SessionState::Running);
        EXPECT_FALSE(run.tempDeclined);
    }
    unsetenv("TMPDIR");
}

TEST_F(InstallScriptTest, DeclinedTempModeCancels) {
    // Answering No sets tempDeclined and asks for the session to stop.
    ui.yesNoAnswers = "N";
    runScript("TempMode=Go?", ScriptPass::TempFolder);
    EXPECT_TRUE(run.tempDeclined);
    EXPECT_EQ(run.sessionState, SessionState::CancelRequested);

    // The silent switch of the command line asks nothing.
    memset(&run, 0, sizeof run);
    ui.questions.clear();
    run.silentMode = 1;
    run.silentFromCommandLine = true;
    runScript("TempMode=Go?", ScriptPass::TempFolder);
    EXPECT_TRUE(ui.questions.empty());
    EXPECT_EQ(run.sessionState, SessionState::Running);
}

TEST_F(InstallScriptTest, ShortcutTargetsArgumentsAndNames) {
    WriteFile("my app.exe", "x");
    WriteFile("tool", "x");
    struct Case {
        const char* line;
        const char* shortcut;  // target|link|folder|description|arguments|icon
    };
    const std::string here = folder + "/";
    // The first parameter's letter picks the special folder: D, an empty letter and an unknown
    // letter give 16, p gives 2, S gives 11 and T gives 7. An existing file at the start of the
    // command becomes the target, made absolute from the current folder, and the rest becomes the
    // arguments. Doubled quotes mark the target explicitly. When no file exists, the whole text is
    // the target with no arguments. Folder parts of the link name are dropped, and ".lnk" is added
    // unless the name already ends with it in any case.
    const Case kCases[] = {
        {"Shortcut=D,\"\"my app.exe\"\" -x,,App,My App,app.ico",
         "my app.exe|F16\\My App.lnk|F16\\|App| -x|app.ico"},
        {"Shortcut=D,my app.exe -x,,App,My App,app.ico",
         "my app.exe|F16\\My App.lnk|F16\\|App|-x|app.ico"},
        {"Shortcut=p,tool   a  b,Group",
         "tool|F2\\Group\\tool   a  b.lnk|F2\\Group\\|<none>|a  b|<none>"},
        {"Shortcut=S,tool/x,,,Name.LNK", "tool|F11\\Name.LNK|F11\\|<none>|/x|<none>"},
        {"Shortcut=T,missing.exe -y,,,a\\b:c.txt",
         "missing.exe -y|F7\\c.txt.lnk|F7\\|<none>|<none>|<none>"},
        {"Shortcut=,my app.exe", "my app.exe|F16\\my app.exe.lnk|F16\\|<none>|<none>|<none>"},
        {"Shortcut=x,\"\"unclosed", "unclosed|F16\\\"unclosed.lnk|F16\\|<none>|<none>|<none>"},
    };
    for (const Case& c : kCases) {
        actions.shortcuts.clear();
        runScript(c.line, ScriptPass::Shortcut);
        ASSERT_EQ(actions.shortcuts.size(), 1u) << c.line;
        EXPECT_EQ(actions.shortcuts[0], here + c.shortcut) << c.line;
    }
    actions.shortcuts.clear();
    actions.haveFolders = false;
    runScript("Shortcut=D,tool", ScriptPass::Shortcut);
    EXPECT_TRUE(actions.shortcuts.empty());
}

TEST_F(InstallScriptTest, UnknownLinesAndSpacedNamesAreIgnored) {
    // A leading blank or a blank before '=' makes the name unknown, so neither Title line applies.
    // A bare Delete still passes an empty pattern.
    runAll("; comment\n Title=x\nTitle =y\nNothing=1\n\n=\n===\nDelete");
    EXPECT_EQ(ui.caption, "");
    EXPECT_EQ(actions.deletions, std::vector<std::string>{""});
}

}  // namespace
