#include "extract/extractor.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app/run_state.h"
#include "archive/archive_reader.h"
#include "base/exit_code.h"
#include "base/time_record.h"
#include "base/ui_text.h"
#include "support/archive_builder.h"
#include "support/test_env.h"

namespace {

class ExtractorTest : public RunTest {
protected:
    // Extracts the archive from inside the folder "dest", so that anything written
    // next to it has left the destination.
    void extract(const ArchiveBuilder& archive) {
        ASSERT_TRUE(archive.writeTo(folder + "/setup.kiv"));
        extract(folder + "/setup.kiv");
    }
    void extract(const std::string& path, char command = 'X') {
        mkdir("dest", 0777);
        ASSERT_EQ(chdir("dest"), 0);
        extractAll(path.c_str(), ui, run.replace, command);
        ASSERT_EQ(chdir(folder.c_str()), 0);
    }
    // An archive of tests/data/bad/ (tests/data/make_bad_archives.py makes them).
    static std::string badArchive(const char* name) {
        return std::string(KIV_TEST_DATA) + "/bad/" + name;
    }
    // The line the log shows for `message` with `name`.
    static std::string lineOf(Msg message, const char* name) {
        std::string text = uiText(message);
        return text.replace(text.find("%s"), 2, name);
    }
    // Every entry of the test folder except the archive and the destination itself.
    std::string outsideEntries() {
        std::string result;
        for (const char* name : {"a", "b", "x", "x1.txt", "x2.txt", "win", "abs", "mixed"}) {
            if (pathExists(name)) result += std::string(name) + " ";
        }
        return result;
    }
};

TEST_F(ExtractorTest, FilesAndFoldersWithTimesAndAttributes) {
    FileSpec readOnly;
    readOnly.name = "docs\\locked.txt";
    readOnly.data = "locked";
    readOnly.attributes = 0x21;
    FileSpec empty;
    empty.name = "empty.dat";
    empty.dosTime = 0x2A8F6000;  // 2001-04-15 12:00:00
    extract(ArchiveBuilder()
                .marker()
                .mainHeader()
                .directory("docs")
                .file("docs\\a.txt", "alpha")
                .file(readOnly)
                .file(empty)
                .directory("docs\\none")
                .end());
    EXPECT_EQ(gErrors.exitCode, ExitCode::Success);
    EXPECT_EQ(ReadFile("dest/docs/a.txt"), "alpha");
    EXPECT_EQ(ReadFile("dest/docs/locked.txt"), "locked");
    EXPECT_TRUE(pathExists("dest/docs/none"));
    struct stat st;
    ASSERT_EQ(stat("dest/docs/locked.txt", &st), 0);
    EXPECT_EQ(st.st_mode & 0222, 0u);
    ASSERT_EQ(stat("dest/empty.dat", &st), 0);
    EXPECT_EQ(st.st_size, 0);
    // Read back the way the installer converts local times.
    TimeRecord t;
    t.setFromSystemTime(116444736000000000ULL + static_cast<uint64_t>(st.st_mtime) * 10000000ULL);
    EXPECT_EQ(t.year, 2001);
    EXPECT_EQ(t.hour, 12);
    EXPECT_EQ(ui.announced.size(), 5u);
    EXPECT_EQ(ui.announced[1], "docs\\a.txt");
}

// A folder comes before its contents in an archive; each file written into it would
// move its time, so folders keep their archived times only if they are set last.
TEST_F(ExtractorTest, FoldersKeepTheirTimesAfterTheirContents) {
    FileSpec docs, sub;
    docs.name = "docs";
    docs.directory = true;
    docs.dosTime = 0x2A8F6000;  // 2001-04-15 12:00:00
    sub = docs;
    sub.name = "docs\\sub";
    sub.dosTime = 0x2C8F6000;  // 2002-04-15 12:00:00
    sub.attributes = 0x11;     // read-only
    extract(ArchiveBuilder()
                .marker()
                .mainHeader()
                .file(docs)
                .file(sub)
                .file("docs\\a.txt", "a")
                .file("docs\\sub\\b.txt", "b")
                .end());
    EXPECT_EQ(gErrors.exitCode, ExitCode::Success);
    for (const auto& [path, year] :
         {std::pair<const char*, int>{"dest/docs", 2001}, {"dest/docs/sub", 2002}}) {
        struct stat st;
        ASSERT_EQ(stat(path, &st), 0) << path;
        TimeRecord t;
        t.setFromSystemTime(116444736000000000ULL +
                            static_cast<uint64_t>(st.st_mtime) * 10000000ULL);
        EXPECT_EQ(t.year, year) << path;
    }
    EXPECT_EQ(ReadFile("dest/docs/sub/b.txt"), "b");
}

TEST_F(ExtractorTest, DamagedDataIsReportedAndRemoved) {
    FileSpec bad1, bad2;
    bad1.name = "bad1.txt";
    bad1.data = "one";
    bad1.badCrc = true;
    bad2 = bad1;
    bad2.name = "bad2.txt";
    extract(ArchiveBuilder()
                .marker()
                .mainHeader()
                .file(bad1)
                .file("good.txt", "fine")
                .file(bad2)
                .end());
    EXPECT_EQ(gErrors.exitCode, ExitCode::CrcError);
    EXPECT_FALSE(pathExists("dest/bad1.txt"));
    EXPECT_FALSE(pathExists("dest/bad2.txt"));
    EXPECT_EQ(ReadFile("dest/good.txt"), "fine");
    EXPECT_TRUE(ui.logged("CRC v bad1.txt"));
    EXPECT_TRUE(ui.logged("CRC v bad2.txt"));
}

TEST_F(ExtractorTest, TruncatedDataLeaveNoPartialFile) {
    std::string bytes = ArchiveBuilder()
                            .marker()
                            .mainHeader()
                            .file("a.txt", "first")
                            .file("b.txt", std::string(5000, 'b'))
                            .bytes();
    bytes.resize(bytes.size() - 100);
    extract(ArchiveBuilder().prefix(bytes));
    EXPECT_EQ(gErrors.exitCode, ExitCode::CrcError);
    EXPECT_EQ(ReadFile("dest/a.txt"), "first");
    EXPECT_FALSE(pathExists("dest/b.txt"));
}

// A header that claims more bytes than its data give once left the real content padded
// with zeros behind a matching CRC, with exit 0, in stored, LZ and PPM files.
TEST_F(ExtractorTest, DataShorterThanTheHeaderSaysAreDamaged) {
    for (const char* name :
         {"size_past_data_stored.kiv", "size_past_data_lz.kiv", "size_past_data_ppm_solid.kiv"}) {
        SCOPED_TRACE(name);
        resetErrors();
        ui.log.clear();
        std::filesystem::remove_all("dest");
        extract(badArchive(name));
        EXPECT_EQ(gErrors.exitCode, ExitCode::CrcError);
        EXPECT_FALSE(pathExists("dest/a.txt"));
        EXPECT_EQ(ReadFile("dest/b.txt").size(), 500u);  // the file after it is whole
        EXPECT_TRUE(ui.logged(lineOf(MsgCrcError, "a.txt")));
        extract(badArchive(name), 'T');
        EXPECT_EQ(gErrors.exitCode, ExitCode::CrcError);
    }
}

// Only the size the header gives is a claim: longer data are cut to it, and a size
// marked unknown is whatever the data give.
TEST_F(ExtractorTest, SizesTheDataMustMatch) {
    struct Case {
        const char* name;
        int64_t unpSize;
        const char* stored;  // on disk afterwards; null: removed
    };
    const Case kCases[] = {
        {"claims-more.txt", 100, nullptr},
        {"claims-one-more.txt", 13, nullptr},
        {"unknown.txt", 0xFFFFFFFF, "twelve bytes"},
        {"exact.txt", 12, "twelve bytes"},
    };
    ArchiveBuilder b;
    b.marker().mainHeader();
    for (const Case& c : kCases) {
        FileSpec s;
        s.name = c.name;
        s.data = "twelve bytes";
        s.unpSizeOverride = c.unpSize;
        b.file(s);
    }
    extract(b.end());
    EXPECT_EQ(gErrors.exitCode, ExitCode::CrcError);
    for (const Case& c : kCases) {
        if (c.stored == nullptr) {
            EXPECT_FALSE(pathExists(std::string("dest/") + c.name)) << c.name;
        } else {
            EXPECT_EQ(ReadFile(std::string("dest/") + c.name), c.stored) << c.name;
        }
    }
}

// A folder entry's packed bytes once held a file block that the extraction installed and
// the listing never showed; both walk past them now, through the same reader call.
TEST_F(ExtractorTest, FolderPackedBytesAreSkippedAsTheListingSkipsThem) {
    extract(badArchive("folder_with_packed_bytes.kiv"));
    EXPECT_EQ(gErrors.exitCode, ExitCode::Success);
    EXPECT_EQ(ReadFile("dest/shown.txt"), "listed and installed\n");
    EXPECT_FALSE(pathExists("dest/hidden.txt"));
    ArchiveReader listing;
    ASSERT_TRUE(listing.open(badArchive("folder_with_packed_bytes.kiv").c_str(), nullptr));
    ASSERT_TRUE(listing.isArchive(false));
    std::vector<std::string> listed;
    while (listing.readNextHeader() != 0 && listing.currentHeaderType != kEndHeader) {
        listed.push_back(listing.fileHeader.name);
    }
    EXPECT_EQ(listed, (std::vector<std::string>{"d", "shown.txt"}));
    EXPECT_EQ(ui.announced, listed);
}

// A test creates nothing: a name the installer would refuse is reported as such, with a
// warning, never as a creation that failed.
TEST_F(ExtractorTest, TestModeReportsRefusedNamesWithoutClaimingACreation) {
    FileSpec file;
    file.name = "b\\..";
    file.data = "data";
    ASSERT_TRUE(ArchiveBuilder()
                    .marker()
                    .mainHeader()
                    .file(file)
                    .file("ok.txt", "ok")
                    .end()
                    .writeTo("file.kiv"));
    struct Case {
        std::string archive;
        const char* name;
    };
    for (const Case& c :
         {Case{badArchive("dot_names.kiv"), "."}, Case{folder + "/file.kiv", "b\\.."}}) {
        SCOPED_TRACE(c.name);
        ui.log.clear();
        extract(c.archive, 'T');
        EXPECT_EQ(gErrors.exitCode, ExitCode::Warning);
        EXPECT_TRUE(ui.logged(lineOf(MsgRefusedName, c.name)));
        EXPECT_EQ(ui.errorLines(), 1);
    }
    EXPECT_TRUE(std::filesystem::is_empty("dest"));
    // The installer still refuses to make the folder.
    extract(badArchive("dot_names.kiv"));
    EXPECT_EQ(gErrors.exitCode, ExitCode::CreateError);
    EXPECT_TRUE(ui.logged(lineOf(MsgCannotCreateFolder, ".")));
    EXPECT_EQ(ReadFile("dest/ok.txt"), "ok\n");
}

// One extractor for many runs (as the fuzz targets keep one): a solid file at the start of
// an archive does not go on from the model the archive before left behind.
TEST_F(ExtractorTest, EachArchiveStartsTheDecoderAfresh) {
    // The blocks of a solid text-model archive: main header, a.txt, b.txt (solid), end.
    const std::string whole = ReadFile(badArchive("size_past_data_ppm_solid.kiv"));
    std::vector<std::string> blocks{whole.substr(0, 20)};
    ArchiveReader reader;
    ASSERT_TRUE(reader.open(badArchive("size_past_data_ppm_solid.kiv").c_str(), nullptr));
    ASSERT_TRUE(reader.isArchive(false));
    while (reader.readNextHeader() != 0) {
        blocks.push_back(
            whole.substr(reader.currentBlockPos, reader.nextBlockPos - reader.currentBlockPos));
    }
    ASSERT_EQ(blocks.size(), 4u);
    WriteFile("first.kiv", blocks[0] + blocks[1] + blocks[3]);
    WriteFile("second.kiv", blocks[0] + blocks[2] + blocks[3]);

    Extractor extractor(ui, run.replace);
    extractor.run("first.kiv", 'T');
    extractor.run("second.kiv", 'T');
    EXPECT_EQ(gErrors.exitCode, ExitCode::CrcError);  // no model: b.txt cannot be decoded
    EXPECT_EQ(extractor.filesExtracted, 1);
}

TEST_F(ExtractorTest, NamesThatTryToLeaveTheDestinationLandInside) {
    const char* kNames[] = {"..\\..\\x1.txt",    "C:\\x2.txt",     "\\\\srv\\share\\x3.txt",
                            "a\\..\\..\\x4.txt", "/abs/x5.txt",    "..//..\\mixed/x6.txt",
                            "C:..\\D:\\x7.txt",  "..\\win\\x8.txt"};
    ArchiveBuilder b;
    b.marker().mainHeader();
    for (const char* n : kNames) b.file(n, n);
    extract(b.end());
    EXPECT_EQ(gErrors.exitCode, ExitCode::Success);
    for (const char* inside : {"x1.txt", "x2.txt", "x3.txt", "x4.txt", "abs/x5.txt", "mixed/x6.txt",
                               "x7.txt", "win/x8.txt"}) {
        EXPECT_TRUE(pathExists(std::string("dest/") + inside)) << inside;
    }
    EXPECT_EQ(outsideEntries(), "");
}

TEST_F(ExtractorTest, WideNamesAreMadeSafeToo) {
    FileSpec s;
    s.name = "plain.txt";
    s.wideName = u"..\\..\\\u017e.txt";
    s.data = "z";
    extract(ArchiveBuilder().marker().mainHeader().file(s).end());
    EXPECT_EQ(ReadFile("dest/\xc5\xbe.txt"), "z");
}

// Names that are still "." or ".." would make the destination itself or its parent
// take the archive's attributes and times: they are refused.
TEST_F(ExtractorTest, DotNamesAreRefused) {
    struct stat before;
    ASSERT_EQ(mkdir("dest", 0755), 0);
    ASSERT_EQ(stat(".", &before), 0);
    ArchiveBuilder b;
    b.marker().mainHeader();
    for (const char* n : {"x\\..\\..", "a\\..", "..", "."}) {
        FileSpec dir;
        dir.name = n;
        dir.directory = true;
        dir.attributes = 0x17;  // read-only, hidden, system
        b.file(dir);
    }
    FileSpec file;
    file.name = "b\\..";
    file.data = "data";
    b.file(file).file("ok.txt", "ok");
    extract(b.end());
    EXPECT_EQ(gErrors.exitCode, ExitCode::CreateError);
    EXPECT_EQ(ReadFile("dest/ok.txt"), "ok");
    struct stat dest, here;
    ASSERT_EQ(stat("dest", &dest), 0);
    ASSERT_EQ(stat(".", &here), 0);
    EXPECT_NE(dest.st_mode & 0200, 0u);  // still writable
    EXPECT_EQ(here.st_mode, before.st_mode);
    // Writing the archive next to it may move the time forward; the archive's own
    // time (2025) would move it back.
    EXPECT_GE(here.st_mtime, before.st_mtime);
    EXPECT_GE(ui.errorLines(), 5);
}

TEST_F(ExtractorTest, ForbiddenCharacterIsReplaced) {
    extract(ArchiveBuilder().marker().mainHeader().file("what?.txt", "q").end());
    EXPECT_EQ(ReadFile("dest/what_.txt"), "q");
    EXPECT_EQ(gErrors.exitCode, ExitCode::CreateError);  // the first attempt failed
}

TEST_F(ExtractorTest, ArchivesWithoutFiles) {
    extract(ArchiveBuilder().marker().mainHeader().end());
    EXPECT_EQ(gErrors.exitCode, ExitCode::Warning);
    resetErrors();
    extract(ArchiveBuilder().prefix(std::string(1000, 'x')));
    EXPECT_EQ(gErrors.exitCode, ExitCode::Warning);  // not an archive: nothing extracted
    // Each warning is in the log: no code is raised without a line that says why.
    EXPECT_EQ(ui.errorLines(), 2);
    EXPECT_TRUE(ui.logged("Nebyl extrahov"));
}

TEST_F(ExtractorTest, AuthenticityBlockStopsTheExtraction) {
    extract(ArchiveBuilder().marker().mainHeader().subBlock("AV", "sig").file("a.txt", "a").end());
    EXPECT_FALSE(pathExists("dest/a.txt"));
    EXPECT_EQ(gErrors.exitCode, ExitCode::Warning);
}

TEST_F(ExtractorTest, UnknownMethodIsSkipped) {
    FileSpec old;
    old.name = "old.bin";
    old.data = "zz";
    old.method = 0x33;
    old.unpVer = 20;
    extract(ArchiveBuilder().marker().mainHeader().file(old).file("new.txt", "n").end());
    EXPECT_FALSE(pathExists("dest/old.bin"));
    EXPECT_EQ(ReadFile("dest/new.txt"), "n");
    EXPECT_EQ(gErrors.exitCode, ExitCode::Warning);
    EXPECT_TRUE(ui.logged("old.bin"));
}

TEST_F(ExtractorTest, ExistingFilesFollowTheAnswers) {
    ASSERT_EQ(mkdir("dest", 0777), 0);
    ASSERT_EQ(mkdir("dest/sub", 0777), 0);
    WriteFile("dest/keep.txt", "old");
    WriteFile("dest/replace.txt", "old");
    chmod("dest/replace.txt", 0444);
    WriteFile("dest/sub/renamed.txt", "old");
    WriteFile("dest/folder", "a file in the way");
    ui.replaceAnswers = "NYRY";
    ui.renameTo = "other.txt";
    extract(ArchiveBuilder()
                .marker()
                .mainHeader()
                .file("keep.txt", "new")
                .file("replace.txt", "new")
                .file("sub\\renamed.txt", "new")
                .directory("folder")
                .end());
    EXPECT_EQ(ReadFile("dest/keep.txt"), "old");
    EXPECT_EQ(ReadFile("dest/replace.txt"), "new");
    EXPECT_EQ(ReadFile("dest/sub/renamed.txt"), "old");
    EXPECT_EQ(ReadFile("dest/sub/other.txt"), "new");
    struct stat st;
    ASSERT_EQ(stat("dest/folder", &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(ui.replaceAsked.size(), 4u);
    EXPECT_EQ(gErrors.exitCode, ExitCode::Success);
}

// New files are made at once; a file whose folders are missing, one in the way of a link
// and one behind a read-only file still take the long way with its prompt.
TEST_F(ExtractorTest, NewFilesBesideExistingOnes) {
    ASSERT_EQ(mkdir("dest", 0777), 0);
    WriteFile("dest/locked.txt", "old");
    chmod("dest/locked.txt", 0444);
    ASSERT_EQ(symlink("target.txt", "dest/link.txt"), 0);
    ui.replaceAnswers = "YN";
    FileSpec readOnly;
    readOnly.name = "deep\\er\\ro.txt";
    readOnly.data = "read-only";
    readOnly.attributes = 0x21;
    extract(ArchiveBuilder()
                .marker()
                .mainHeader()
                .file("locked.txt", "new")
                .file("link.txt", "new")
                .file(readOnly)
                .file("plain.txt", "plain")
                .end());
    EXPECT_EQ(ReadFile("dest/locked.txt"), "new");
    EXPECT_EQ(ReadFile("dest/deep/er/ro.txt"), "read-only");
    EXPECT_EQ(ReadFile("dest/plain.txt"), "plain");
    struct stat st;
    ASSERT_EQ(stat("dest/deep/er/ro.txt", &st), 0);
    EXPECT_EQ(st.st_mode & 0222, 0u);
    ASSERT_EQ(stat("dest/plain.txt", &st), 0);
    EXPECT_NE(st.st_mode & 0200, 0u);
    ASSERT_EQ(stat("dest/locked.txt", &st), 0);
    EXPECT_NE(st.st_mode & 0200, 0u);  // replaced: the archived attributes, not the old ones
    // A dangling link is not taken for a free name: it is asked about, and kept.
    EXPECT_EQ(ui.replaceAsked.size(), 2u);
    ASSERT_EQ(lstat("dest/link.txt", &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_FALSE(pathExists("dest/target.txt"));
    EXPECT_EQ(gErrors.exitCode, ExitCode::Success);
}

TEST_F(ExtractorTest, CancelAnswerEndsTheRunWith255) {
    ASSERT_EQ(mkdir("dest", 0777), 0);
    WriteFile("dest/a.txt", "old");
    ui.replaceAnswers = "C";
    EXPECT_EXIT(extract(ArchiveBuilder().marker().mainHeader().file("a.txt", "new").end()),
                ::testing::ExitedWithCode(255), "");
}

TEST_F(ExtractorTest, FileContinuedInANextVolumeEndsTheArchive) {
    FileSpec split;
    split.name = "part.bin";
    split.data = "partial";
    split.extraFlags = 0x0002;
    extract(ArchiveBuilder().marker().mainHeader().file(split).file("after.txt", "a").end());
    EXPECT_FALSE(pathExists("dest/part.bin"));
    EXPECT_FALSE(pathExists("dest/after.txt"));
    EXPECT_EQ(gErrors.exitCode, ExitCode::CrcError);
}

TEST_F(ExtractorTest, EncryptedFileWithoutPasswordEndsTheArchive) {
    FileSpec secret;
    secret.name = "secret.txt";
    secret.data = "s";
    secret.extraFlags = 0x0004;
    extract(ArchiveBuilder()
                .marker()
                .mainHeader()
                .file("plain.txt", "p")
                .file(secret)
                .file("later.txt", "l")
                .end());
    EXPECT_EQ(ReadFile("dest/plain.txt"), "p");
    EXPECT_FALSE(pathExists("dest/secret.txt"));
    EXPECT_FALSE(pathExists("dest/later.txt"));
}

TEST_F(ExtractorTest, TestModeWritesNothing) {
    FileSpec bad;
    bad.name = "bad.txt";
    bad.data = "b";
    bad.badCrc = true;
    ASSERT_TRUE(ArchiveBuilder()
                    .marker()
                    .mainHeader()
                    .directory("d")
                    .file("d\\a.txt", "a")
                    .file(bad)
                    .end()
                    .writeTo("t.kiv"));
    extractAll("t.kiv", ui, run.replace, 'T');
    EXPECT_EQ(gErrors.exitCode, ExitCode::CrcError);
    EXPECT_FALSE(pathExists("d"));
    EXPECT_FALSE(pathExists("bad.txt"));
}

}  // namespace
