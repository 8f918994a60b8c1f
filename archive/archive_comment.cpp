// Finding, unpacking and checking the comment subblock.
#include "archive/archive_comment.h"

#include "app/run_state.h"
#include "app/ui_text.h"
#include "archive/archive_reader.h"
#include "base/charset.h"
#include "base/memory.h"
#include "base/strings.h"
#include "extract/data_stream.h"
#include "extract/extract_settings.h"
#include "unpack/lz_decoder.h"

namespace {
class SubBlockStream : public DataStream {};
}  // namespace

bool getComment(ArchiveReader& reader, GrowArray<uint8_t>& comment) {
    if (!reader.hasComment) return false;
    FilePositionGuard guard(reader);
    if (reader.mainHeader.flags & kMainComment) {
        // Old-style comments are recognised, not unpacked.
        reader.seek(reader.sfxOffset + 20, os::SeekOrigin::Begin);
        reader.readHeader();
        if (comment.Count() == 0) return false;
        OemToAnsi(reinterpret_cast<char*>(comment.Data()), reinterpret_cast<char*>(comment.Data()));
        return true;
    }
    reader.seek(reader.sfxOffset + 7 + reader.mainHeader.headSize, os::SeekOrigin::Begin);
    if (reader.searchSubBlock("CMT") == 0) return false;
    return readCommentData(reader, comment) != 0;
}

int32_t readCommentData(ArchiveReader& reader, GrowArray<uint8_t>& comment) {
    const bool utf16 = (reader.subHeader.attributes & 0x0001) != 0;
    if (!readSubData(reader, &comment, nullptr)) return 0;
    if (utf16) {
        const int32_t units = comment.Count() / 2;
        char16_t* wide = static_cast<char16_t*>(MemAllocOrDie((static_cast<size_t>(units) + 1) * 2));
        WideFromLE16(comment.Data(), wide, units);
        wide[units] = 0;
        const int32_t capacity = units * 4 + 1;
        char* narrow = static_cast<char*>(MemAllocOrDie(static_cast<size_t>(capacity)));
        ToNarrow(wide, narrow, capacity);
        const int32_t length = static_cast<int32_t>(StringLength(narrow));
        comment.SetCount(length);
        for (int32_t i = 0; i < length; i++) comment[i] = static_cast<uint8_t>(narrow[i]);
        MemFree(narrow);
        MemFree(wide);
    }
    return comment.Count();
}

bool readSubData(ArchiveReader& reader, GrowArray<uint8_t>* buffer, DiskFile* outputFile) {
    const FileHeader& sub = reader.subHeader;
    if (reader.headerChecksum != sub.headCrc) {
        reportError(uiText(MsgBadCommentHeader));
        setExitCode(ExitCode::CrcError);
        return false;
    }
    if (sub.method < 0x30 || sub.method > 0x35 || sub.unpVer > 29) {
        reportError(uiText(MsgCommentMethod));
        return false;
    }
    if (sub.packSize == 0 && (sub.flags & kFileSplitAfter) == 0) return true;
    // A comment is held in memory whole: refuse sizes no comment can have.
    if (outputFile == nullptr && sub.unpSize > 0x4000000) {
        reportError(uiText(MsgCommentCrc));
        setExitCode(ExitCode::CrcError);
        return false;
    }

    SubBlockStream stream;
    LzDecoder* decoder = new LzDecoder(stream);
    if (outputFile == nullptr) {
        buffer->SetCount(static_cast<int32_t>(sub.unpSize));
        stream.unpackToMemory(buffer->Data(), static_cast<uint32_t>(sub.unpSize));
    }
    bool ok = true;
    if (sub.flags & kFileEncrypted) {
        if (reader.extractSettings().archivePassword[0] == 0) ok = false;
        stream.encryption = 1;
    }
    if (ok) {
        stream.packedLeft = sub.packSizeLow;
        stream.packedRead = 0;
        stream.showProgress = false;
        stream.setFiles(&reader, outputFile);
        stream.continuesInNextVolume = (sub.flags & kFileSplitAfter) != 0;
        stream.subHeader = &sub;
        decoder->destSize = sub.unpSize;
        if (sub.method == 0x30) {
            stream.copyStored(sub.unpSize);
        } else {
            decoder->unpack(sub.unpVer, false);
        }
        if (~stream.unpackedCrc != sub.fileCrc) {
            reportError(uiText(MsgCommentCrc));
            setExitCode(ExitCode::CrcError);
            if (buffer) buffer->Reset();
            ok = false;
        }
    }
    delete decoder;
    return ok;
}
