/*
 * Checks that checkStubMark accepts only Windows executables that carry the mark resource. The
 * resource must have type 10, the name KIVSFX and the mark bytes. Each part is changed in turn for
 * both 32- and 64-bit images.
 */
#include "tools/kivpack/stub/stub_mark_check.h"

#include <gtest/gtest.h>

#include "app/stub_mark.h"
#include "support/pe_image_builder.h"

namespace {

std::vector<uint8_t> Bytes(const std::string& s) {
    return std::vector<uint8_t>(s.begin(), s.end());
}

TEST(checkStubMark, AcceptsAStubWithTheMarkResourceOnly) {
    std::string error;
    for (bool is64 : {false, true}) {
        EXPECT_TRUE(checkStubMark(standInStub(), error)) << error;
        PeImageBuilder marked;
        marked.add(10, u"KIVSFX", 0, 0x409, Bytes(KIVSFX_STUB_MARK));
        EXPECT_TRUE(checkStubMark(marked.build(is64), error)) << error;

        PeImageBuilder otherName, otherData, otherType;
        otherName.add(10, u"OTHER", 0, 0x409, Bytes(KIVSFX_STUB_MARK));
        otherData.add(10, u"KIVSFX", 0, 0x409, Bytes("kivsfx stub"));
        otherType.add(6, u"KIVSFX", 0, 0x409, Bytes(KIVSFX_STUB_MARK));
        // Any one of a different name, different data or a different type is enough for refusal,
        // with the same message each time.
        for (const PeImageBuilder* b : {&otherName, &otherData, &otherType}) {
            EXPECT_FALSE(checkStubMark(b->build(is64), error));
            EXPECT_EQ(error, "a Windows executable without the kivsfx mark");
        }
    }
    // Input that is not a Windows executable at all gets a different message from one that merely
    // lacks the mark.
    EXPECT_FALSE(checkStubMark(Bytes("Title=x\r\n"), error));
    EXPECT_EQ(error, "not a Windows executable");
    EXPECT_FALSE(checkStubMark({}, error));
}

}  // namespace
