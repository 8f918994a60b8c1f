// Finding, unpacking and checking the comment subblock.
#include "archive/archive_comment.h"

#include <string.h>

#include "archive/archive_reader.h"
#include "base/charset.h"
#include "base/crc32.h"
#include "base/error_report.h"
#include "base/keep_responsive.h"
#include "base/memory.h"
#include "base/strings.h"
#include "base/ui_text.h"
#include "unpack/lz_decoder.h"

namespace {

// The subblock's packed bytes from the archive, unpacked into memory with their CRC-32.
class CommentStream : public UnpackStream {
public:
    CommentStream(ArchiveReader& archive, uint64_t packedSize, uint8_t* out, uint32_t outSize)
        : reader(archive), packedLeft(packedSize), memoryAt(out), memoryLeft(outSize) {}

    // Never asks for more than the subblock's remaining packed bytes, so decoding stops at its end
    // rather than reading into the next block; a failed, negative read leaves the count unchanged.
    int32_t readPacked(void* dst, uint32_t size) override {
        const uint32_t n = packedLeft < size ? static_cast<uint32_t>(packedLeft) : size;
        const int32_t r = n == 0 ? 0 : reader.read(dst, n);
        if (r > 0) packedLeft -= static_cast<uint32_t>(r);
        KeepResponsive();
        return r;
    }

    // Bytes beyond the buffer are dropped; the CRC still covers them, so the check fails.
    void writeUnpacked(const void* src, uint32_t size) override {
        // A chunk that does not fit whole is dropped entirely, not cut to the space left.
        if (size <= memoryLeft) {
            memcpy(memoryAt, src, size);
            memoryAt += size;
            memoryLeft -= size;
        }
        crc = Crc32::Update(crc, src, size);
        KeepResponsive();
    }

    // Packed bytes beyond `size` are read and dropped.
    void copyStored(uint64_t size) {
        uint8_t buffer[4096];
        int32_t n;
        // Reads until the packed bytes run out; once `size` reaches 0, each later chunk is passed
        // on as 0 bytes, so excess packed data is consumed without being stored.
        while ((n = readPacked(buffer, sizeof buffer)) > 0) {
            const uint32_t part = size < static_cast<uint64_t>(n) ? static_cast<uint32_t>(size)
                                                                  : static_cast<uint32_t>(n);
            writeUnpacked(buffer, part);
            size -= part;
        }
    }

    // Starts with all bits set and is complemented only when it is compared with the header's CRC.
    uint32_t crc = 0xFFFFFFFF;

private:
    ArchiveReader& reader;
    uint64_t packedLeft;
    uint8_t* memoryAt;
    uint32_t memoryLeft;
};

}  // namespace

bool getComment(ArchiveReader& reader, GrowArray<uint8_t>& comment) {
    if (!reader.hasComment) return false;
    // The reader's position is put back when this returns.
    FilePositionGuard guard(reader);
    if (reader.mainHeader.flags & kMainComment) {
        // Old-style comments are recognised, not unpacked.
        reader.seek(reader.sfxOffset + 20, os::SeekOrigin::Begin);
        reader.readHeader();
        if (comment.Count() == 0) return false;
        OemToAnsi(reinterpret_cast<char*>(comment.Data()), reinterpret_cast<char*>(comment.Data()));
        return true;
    }
    // The first block after the marker and the main header.
    reader.seek(reader.sfxOffset + 7 + reader.mainHeader.headSize, os::SeekOrigin::Begin);
    if (reader.searchSubBlock("CMT") == 0) return false;
    return readCommentData(reader, comment) != 0;
}

int32_t readCommentData(ArchiveReader& reader, GrowArray<uint8_t>& comment) {
    const bool utf16 = (reader.subHeader.attributes & 0x0001) != 0;
    if (!readSubData(reader, comment)) return 0;
    if (utf16) {
        // An odd trailing byte is ignored: 10 bytes give 5 units.
        const int32_t units = comment.Count() / 2;
        char16_t* wide =
            static_cast<char16_t*>(MemAllocOrDie((static_cast<size_t>(units) + 1) * 2));
        WideFromLE16(comment.Data(), wide, units);
        wide[units] = 0;
        // Up to 4 narrow bytes per unit plus a terminator: 5 units need 21 bytes.
        const int32_t capacity = units * 4 + 1;
        char* narrow = static_cast<char*>(MemAllocOrDie(static_cast<size_t>(capacity)));
        ToNarrow(wide, narrow, capacity);
        const int32_t length = static_cast<int32_t>(StringLength(narrow));
        // The converted text replaces the raw bytes, without its terminator.
        comment.SetCount(length);
        for (int32_t i = 0; i < length; i++) comment[i] = static_cast<uint8_t>(narrow[i]);
        MemFree(narrow);
        MemFree(wide);
    }
    return comment.Count();
}

bool readSubData(ArchiveReader& reader, GrowArray<uint8_t>& buffer) {
    const FileHeader& sub = reader.subHeader;
    // `headerChecksum` comes from the last readHeader, so the subblock header must be the one just
    // read.
    if (reader.headerChecksum != sub.headCrc) {
        reportError(uiText(MsgBadCommentHeader));
        setExitCode(ExitCode::CrcError);
        return false;
    }
    if (sub.method < 0x30 || sub.method > 0x35 || sub.unpVer > 29) {
        reportError(uiText(MsgCommentMethod));
        return false;
    }
    // Nothing decrypts, and volumes are not supported: such a comment cannot be read.
    if (sub.flags & (kFileEncrypted | kFileSplitAfter)) return false;
    // No packed data is an empty comment: `buffer` is left as it is and true is returned.
    if (sub.packSize == 0) return true;
    // A comment is held in memory whole: refuse sizes no comment can have.
    if (sub.unpSize > 0x4000000) {
        reportError(uiText(MsgCommentCrc));
        setExitCode(ExitCode::CrcError);
        return false;
    }

    // The cap of 0x4000000 bytes (64 MiB) keeps the count within int32_t; the stream's capacity
    // equals the declared size, so larger output is dropped and fails the CRC.
    buffer.SetCount(static_cast<int32_t>(sub.unpSize));
    CommentStream stream(reader, sub.packSize, buffer.Data(), static_cast<uint32_t>(sub.unpSize));
    if (sub.method == 0x30) {
        stream.copyStored(sub.unpSize);
    } else {
        LzDecoder* decoder = new LzDecoder(stream);
        decoder->destSize = sub.unpSize;
        decoder->unpack(sub.unpVer, false);
        delete decoder;
    }
    if (~stream.crc != sub.fileCrc) {
        reportError(uiText(MsgCommentCrc));
        setExitCode(ExitCode::CrcError);
        // A failed check empties `buffer`, so no unchecked bytes reach the caller.
        buffer.Reset();
        return false;
    }
    return true;
}
