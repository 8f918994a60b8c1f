// Archives made by other tools, extracted through the whole installer path.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "app/run_state.h"
#include "base/crc32.h"
#include "base/exit_code.h"
#include "base/strings.h"
#include "extract/extractor.h"
#include "support/test_env.h"

namespace {

class CorpusTest : public RunTest {
protected:
    void extract(const char* name) {
        extractAll((std::string(KIV_TEST_DATA) + "/corpus/" + name).c_str(), ui, run.replace);
    }
};

TEST_F(CorpusTest, LzFiles) {
    extract("lz-lowdist-reset.kiv");
    EXPECT_EQ(gErrors.exitCode, ExitCode::Success);
    const std::string lowdist = ReadFile("lowdist-reset.bin");
    EXPECT_EQ(lowdist.size(), 64u);
    EXPECT_EQ(Crc32::checksumOf(lowdist.data(), lowdist.size()), 0x6ff838dcu);

    extract("lz-tiny-file-and-dir.kiv");
    EXPECT_EQ(gErrors.exitCode, ExitCode::Success);
    EXPECT_EQ(ReadFile("foo/bar.txt").size(), 4u);

    extract("lz-empty-file.kiv");
    EXPECT_EQ(gErrors.exitCode, ExitCode::Success);
    EXPECT_TRUE(pathExists("f"));
    EXPECT_EQ(ReadFile("f"), "");
}

TEST_F(CorpusTest, PpmFilesSolidAndNot) {
    extract("solid-ppm-two-images.kiv");
    EXPECT_EQ(gErrors.exitCode, ExitCode::Success);
    const std::string jpg = ReadFile("testfile.jpg");
    const std::string png = ReadFile("testfile.png");
    EXPECT_EQ(Crc32::checksumOf(jpg.data(), jpg.size()), 0xda70b16cu);
    EXPECT_EQ(Crc32::checksumOf(png.data(), png.size()), 0xafb0ac62u);
    ASSERT_EQ(mkdir("nonsolid", 0777), 0);
    ASSERT_EQ(chdir("nonsolid"), 0);
    extract("ppm-two-images-nonsolid.kiv");
    EXPECT_EQ(gErrors.exitCode, ExitCode::Success);
    EXPECT_EQ(ReadFile("testfile.jpg"), jpg);
    EXPECT_EQ(ReadFile("testfile.png"), png);
}

TEST_F(CorpusTest, UnicodeNamesAndMissingEnd) {
    extract("unicode-names.kiv");
    EXPECT_EQ(gErrors.exitCode, ExitCode::Success);
    EXPECT_EQ(ui.errorLines(), 0);
    // Extracted under their UTF-16 names: two folders, two files, none with a '?'.
    int files = 0, folders = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(".")) {
        const std::string name = e.path().filename().string();
        EXPECT_EQ(name.find('?'), std::string::npos) << name;
        if (name.find("long-filename-in-") == 0) {
            EXPECT_EQ(e.file_size(), 5u);
        }
        (e.is_directory() ? folders : files)++;
    }
    EXPECT_EQ(folders, 2);
    EXPECT_EQ(files, 2);
    extract("truncated-noeof.kiv");
    EXPECT_EQ(gErrors.exitCode, ExitCode::Success);
    EXPECT_EQ(ReadFile("test.txt").size(), 20u);
}

TEST_F(CorpusTest, OldMethodIsReportedForEachFile) {
    extract("unpack-v20.kiv");
    EXPECT_EQ(gErrors.exitCode, ExitCode::Warning);
    EXPECT_EQ(ui.errorLines(), 3);  // one line a file, and that nothing was extracted
    EXPECT_FALSE(pathExists("a.txt"));
    EXPECT_FALSE(pathExists("b.txt"));
}

// Without a password the archive ends at the first encrypted file: never a silent
// success, the log names the file.
TEST_F(CorpusTest, EncryptedFilesWithoutAPasswordEndTheArchive) {
    extract("encrypted-data.kiv");
    EXPECT_EQ(ReadFile("a.txt").size(), 18u);
    EXPECT_FALSE(pathExists("b.txt"));
    EXPECT_FALSE(pathExists("c.txt"));
    ASSERT_EQ(ui.passwordAsked.size(), 1u);
    EXPECT_NE(gErrors.exitCode, ExitCode::Success);
    EXPECT_TRUE(ui.logged(ui.passwordAsked[0])) << "no line names the encrypted file";
}

// With a password nothing can be decrypted either: each encrypted file is reported as
// damaged and never written.
TEST_F(CorpusTest, EncryptedFilesWithAPasswordAreReportedNotWritten) {
    ui.passwordToGive = "secret";
    extract("encrypted-data.kiv");
    EXPECT_EQ(ui.passwordAsked.size(), 1u);  // one password serves the run
    EXPECT_EQ(gErrors.exitCode, ExitCode::CrcError);
    EXPECT_FALSE(pathExists("b.txt"));
    EXPECT_FALSE(pathExists("d.txt"));
    EXPECT_EQ(ReadFile("c.txt"), "This is from c.txt");  // the plain files between them
    EXPECT_EQ(ui.errorLines(), 2);  // "Nesouhlasí CRC v šifrovaném souboru %s (nesprávné heslo?)"
}

TEST_F(CorpusTest, DamagedArchiveEndsCleanly) {
    ASSERT_EQ(mkdir("dest", 0777), 0);
    ASSERT_EQ(chdir("dest"), 0);
    extract("fuzzed-bad-header-crc.kiv");
    EXPECT_NE(gErrors.exitCode, ExitCode::Success);
    EXPECT_GE(ui.errorLines(), 1);
    ASSERT_EQ(chdir(".."), 0);
    std::string outside;
    for (const char* n : {"000000000000000"}) outside += pathExists(n) ? n : "";
    EXPECT_EQ(outside, "");
    EXPECT_FALSE(pathExists("dest/000000000000000"));  // damaged data leave no file
}

}  // namespace
