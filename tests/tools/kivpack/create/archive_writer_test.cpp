#include "tools/kivpack/create/archive_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "archive/archive_reader.h"
#include "support/test_env.h"

namespace {

constexpr uint64_t kUnixEpoch = 116444736000000000ULL;  // 1970-01-01 as a system file time
constexpr uint64_t kSecond = 10000000ULL;

uint64_t fileTimeOf(int64_t unixSeconds, uint32_t fraction = 0) {
    return kUnixEpoch + static_cast<uint64_t>(unixSeconds) * kSecond + fraction;
}

// The fields a header stores, for comparing.
std::tuple<int, int, int, int, int, int, int> fieldsOf(const TimeRecord& t) {
    return {t.year, t.month, t.day, t.hour, t.minute, t.second, t.fraction};
}

class StoredTimesTest : public RunTest {};

// Each time packed as a folder entry and read back by the installer's reader: what it
// shows, and how many bytes of extended time the header spent on it.
TEST_F(StoredTimesTest, TimesRoundTripInTheFewestBytes) {
    struct Case {
        const char* name;
        uint64_t fileTime;
        int extraBytes;  // header bytes past the name
    };
    const Case cases[] = {
        {"even", fileTimeOf(987336000), 0},              // 2001-04-15 12:00:00
        {"odd", fileTimeOf(987336001), 2},               // the odd second
        {"high", fileTimeOf(987336000, 0x120000), 3},    // one byte of fraction
        {"middle", fileTimeOf(987336000, 0x123400), 4},  // two
        {"full", fileTimeOf(987336001, 0x123456), 5},    // three, and the odd second
        {"last", fileTimeOf(4354819199), 2},             // 2107-12-31 23:59:59 local
    };
    PackOptions options;
    FILE* f = fopen("t.kiv", "wb");
    ASSERT_NE(f, nullptr);
    ArchiveWriter writer(f, options);
    ASSERT_TRUE(writer.writeStart());
    for (const Case& c : cases) {
        PackEntry e;
        e.archivedName = c.name;
        e.isDirectory = true;
        e.modified = c.fileTime;
        ASSERT_TRUE(writer.writeEntry(e));
    }
    ASSERT_TRUE(writer.writeEnd());
    fclose(f);

    ArchiveReader reader;
    ASSERT_TRUE(reader.open("t.kiv", nullptr) && reader.isArchive(true));
    for (const Case& c : cases) {
        ASSERT_GT(reader.readNextHeader(), 0) << c.name;
        ASSERT_EQ(std::string(reader.fileHeader.name), c.name);
        const TimeRecord& got = reader.fileHeader.modified;
        TimeRecord want;
        want.setFromSystemTime(c.fileTime);
        if (want.year > 2107) want = storedTime(c.fileTime);
        EXPECT_EQ(fieldsOf(got), fieldsOf(want)) << c.name;
        EXPECT_EQ(reader.fileHeader.headSize, 32 + strlen(c.name) + c.extraBytes) << c.name;
    }
}

// Times the DOS fields cannot hold become the nearest they can, never a wrapped year
// (1970 was stored as 2098).
TEST_F(StoredTimesTest, TimesOutsideTheDosYearsAreClamped) {
    struct Case {
        uint64_t fileTime;
        int year, month, day, hour, minute, second;
    };
    const Case cases[] = {
        {0, 1980, 1, 1, 0, 0, 0},                            // no time at all
        {fileTimeOf(0), 1980, 1, 1, 0, 0, 0},                // 1970, as --mtime 0 gives
        {fileTimeOf(315000000, 5), 1980, 1, 1, 0, 0, 0},     // late 1979, with a fraction
        {fileTimeOf(7258118400), 2107, 12, 31, 23, 59, 59},  // 2200
    };
    for (const Case& c : cases) {
        const TimeRecord t = storedTime(c.fileTime);
        EXPECT_EQ(fieldsOf(t),
                  std::make_tuple(c.year, c.month, c.day, c.hour, c.minute, c.second, 0));
        TimeRecord back;
        back.setFromDosTime(t.toDosTime());
        EXPECT_EQ(back.year, c.year);
    }
}

}  // namespace
