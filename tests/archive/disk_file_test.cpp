/*
 * Tests for DiskFile on POSIX. Files made with create or createNew are deleted if the object is
 * destroyed, or closeAll runs, while they are still open; they are kept once close succeeds. Other
 * cases cover attribute checks against chmod modes, seeking and length, the FilePositionGuard
 * scope, lastError and logging on open failures, and the 256-file tracking limit. Injected read,
 * write and close failures either end the process with a fixed code or, with reportErrors off,
 * come back as return values.
 */
#include "archive/disk_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include "base/os_posix.h"
#include "support/test_env.h"

namespace {

class DiskFileTest : public RunTest {};

TEST_F(DiskFileTest, CreatedFilesVanishUnlessClosed) {
    {
        DiskFile f;
        ASSERT_TRUE(f.create("kept", nullptr));
        f.write("data", 4);
        // Only a successful close keeps the file; the second block lets its file go out of scope
        // while still open.
        EXPECT_TRUE(f.close());
    }
    {
        DiskFile f;
        ASSERT_TRUE(f.create("dropped", nullptr));
        f.write("data", 4);
    }
    EXPECT_EQ(ReadFile("kept"), "data");
    EXPECT_FALSE(pathExists("dropped"));
}

// createNew makes only what does not exist: a file, a folder or a link under the name is
// left as it was, and the file object stays closed.
TEST_F(DiskFileTest, CreateNewLeavesWhatExists) {
    WriteFile("file", "old");
    ASSERT_EQ(mkdir("folder", 0777), 0);
    // A dangling link: createNew must not follow it, so its target "nowhere" is never created.
    ASSERT_EQ(symlink("nowhere", "link"), 0);
    for (const char* name : {"file", "folder", "link"}) {
        SCOPED_TRACE(name);
        DiskFile f;
        EXPECT_FALSE(f.createNew(name, nullptr));
        EXPECT_FALSE(f.isOpen());
    }
    EXPECT_EQ(ReadFile("file"), "old");
    EXPECT_FALSE(pathExists("nowhere"));
    DiskFile made;
    ASSERT_TRUE(made.createNew("new", nullptr));
    made.write("data", 4);
    ASSERT_TRUE(made.close());
    EXPECT_EQ(ReadFile("new"), "data");
    {
        DiskFile dropped;  // as with create: destroyed while open, it is deleted
        ASSERT_TRUE(dropped.createNew("dropped", nullptr));
    }
    EXPECT_FALSE(pathExists("dropped"));
}

// hasAttributes is true exactly when setAttributes would leave the file as it is.
TEST_F(DiskFileTest, HasAttributesWhenSettingThemChangesNothing) {
    struct Case {
        mode_t mode;
        uint32_t attributes;
        bool has;
    };
    const Case kCases[] = {
        {0644, 0x20, true},  {0644, 0x21, false}, {0444, 0x21, true},
        {0444, 0x20, false}, {0464, 0x20, false},  // only the group may write: the owner is added
        {0464, 0x21, false}, {0600, 0x00, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::to_string(c.mode) + " " + std::to_string(c.attributes));
        DiskFile f;
        ASSERT_TRUE(f.create("f", nullptr));
        ASSERT_EQ(chmod("f", c.mode), 0);
        // hasAttributes is asked while the file is open; setAttributes below runs after close and
        // still changes the file's mode.
        EXPECT_EQ(f.hasAttributes(c.attributes), c.has);
        ASSERT_TRUE(f.close());
        struct stat before;
        ASSERT_EQ(stat("f", &before), 0);
        f.setAttributes(c.attributes);
        struct stat after;
        ASSERT_EQ(stat("f", &after), 0);
        // The mode is unchanged in exactly the cases where hasAttributes said true.
        EXPECT_EQ(before.st_mode == after.st_mode, c.has);
        EXPECT_FALSE(f.hasAttributes(c.attributes));  // closed: nothing is known
        // create reuses the name f, so each case ends by putting the mode back to 0644.
        chmod("f", 0644);
    }
}

TEST_F(DiskFileTest, PositionsAndLength) {
    WriteFile("f", std::string(100, 'x'));
    DiskFile f;
    ASSERT_TRUE(f.open("f", nullptr));
    // Seeking -10 from the end of a 100-byte file puts the position at 90.
    EXPECT_TRUE(f.seek(-10, os::SeekOrigin::End));
    EXPECT_EQ(f.tell(), 90);
    EXPECT_EQ(f.length(), 100);
    EXPECT_EQ(f.tell(), 90);  // length() leaves the position
    char buf[32];
    // 10 bytes remain from position 90, then the end of file gives 0.
    EXPECT_EQ(f.read(buf, sizeof buf), 10);
    EXPECT_EQ(f.read(buf, sizeof buf), 0);

    DiskFile closed;
    EXPECT_TRUE(closed.seek(5, os::SeekOrigin::Begin));  // nothing open: nothing happens
    closed.write("x", 0);                                // a 0-byte write does nothing
}

TEST_F(DiskFileTest, GuardSeeksBackUnlessTheFileWasClosed) {
    WriteFile("f", "0123456789");
    DiskFile f;
    ASSERT_TRUE(f.open("f", nullptr));
    f.seek(3, os::SeekOrigin::Begin);
    {
        // The guard restores position 3 when it goes out of scope.
        FilePositionGuard guard(f);
        f.seek(8, os::SeekOrigin::Begin);
    }
    EXPECT_EQ(f.tell(), 3);
    {
        FilePositionGuard guard(f);
        // After a close and reopen inside the guard's scope, the guard leaves the new position 7
        // alone.
        f.close();
        ASSERT_TRUE(f.open("f", nullptr));
        f.seek(7, os::SeekOrigin::Begin);
    }
    EXPECT_EQ(f.tell(), 7);
}

TEST_F(DiskFileTest, OpenFailures) {
    DiskFile f;
    EXPECT_FALSE(f.open("missing", nullptr));
    // open fails quietly and records NotFound; openOrReport also writes the name to the log.
    EXPECT_EQ(f.lastError, DiskFile::LastError::NotFound);
    EXPECT_FALSE(f.openOrReport("missing", nullptr));
    EXPECT_TRUE(ui.logged("missing"));
    EXPECT_FALSE(f.isOpen());
}

TEST_F(DiskFileTest, The257thFileIsNotTracked) {
    std::vector<std::unique_ptr<DiskFile>> files;
    for (int i = 0; i < 257; i++) {
        files.push_back(std::make_unique<DiskFile>());
        // 257 files are created and all stay open.
        ASSERT_TRUE(files.back()->create(("f" + std::to_string(i)).c_str(), nullptr));
    }
    // closeAll handles the first 256, deleting them as unclosed creations; f256 was never tracked.
    EXPECT_TRUE(DiskFile::closeAll());
    EXPECT_FALSE(pathExists("f0"));
    EXPECT_FALSE(pathExists("f255"));
    EXPECT_TRUE(files[256]->isOpen());  // untracked: still open
    EXPECT_TRUE(files[256]->close());
    EXPECT_TRUE(pathExists("f256"));
}

TEST_F(DiskFileTest, WriteFailureWithoutRetryIsFatal) {
    // The block runs in a child process: exit 100 means create failed and 101 means write
    // returned; exit code 5 shows that the injected write failure ended the process from inside
    // write.
    EXPECT_EXIT(
        {
            DiskFile f;
            if (!f.create("out", nullptr)) exit(100);
            os::posix::InjectFailure(os::posix::FailOp::Write, 1);
            f.write("abc", 3);
            exit(101);
        },
        ::testing::ExitedWithCode(5), "");
    // The partly written file "out" is removed before that exit.
    EXPECT_FALSE(pathExists("out"));
}

TEST_F(DiskFileTest, ReadAndCloseFailures) {
    WriteFile("f", "abc");
    // A read failure with reporting on ends the process with code 2.
    EXPECT_EXIT(
        {
            DiskFile f;
            if (!f.open("f", nullptr)) exit(100);
            os::posix::InjectFailure(os::posix::FailOp::Read, 1);
            char b[4];
            f.read(b, 3);
            exit(101);
        },
        ::testing::ExitedWithCode(2), "");
    DiskFile quiet;
    ASSERT_TRUE(quiet.open("f", nullptr));
    // With reportErrors off, the same failure returns -1 and sets ReadFailed, and a failed close
    // returns false.
    quiet.reportErrors = false;
    os::posix::InjectFailure(os::posix::FailOp::Read, 1);
    char b[4];
    EXPECT_EQ(quiet.read(b, 3), -1);
    EXPECT_EQ(quiet.lastError, DiskFile::LastError::ReadFailed);
    os::posix::InjectFailure(os::posix::FailOp::Close, 1);
    EXPECT_FALSE(quiet.close());
}

}  // namespace

namespace {

// A packed size can put the next header far past the largest possible file: the position
// is accepted and reads there find nothing, as on Windows.
TEST_F(DiskFileTest, PositionsPastTheLargestFileReadNothing) {
    WriteFile("f", "abc");
    DiskFile f;
    ASSERT_TRUE(f.open("f", nullptr));
    const int64_t far = int64_t{1} << 62;
    // At 1 << 62 bytes the seek still succeeds, and tell reports the same position.
    EXPECT_TRUE(f.seek(far, os::SeekOrigin::Begin));
    EXPECT_EQ(f.tell(), far);
    char b[4];
    EXPECT_EQ(f.read(b, 4), 0);
    EXPECT_TRUE(f.seek(1, os::SeekOrigin::Begin));
    // From offset 1 of "abc", only 2 bytes are left.
    EXPECT_EQ(f.read(b, 4), 2);
}

}  // namespace
