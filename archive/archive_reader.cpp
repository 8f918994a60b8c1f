// Marker search, main header and the chain of block headers.
#include "archive/archive_reader.h"

#include <string.h>

#include <new>

#include "base/charset.h"
#include "base/crc32.h"
#include "base/error_report.h"
#include "base/memory.h"
#include "base/strings.h"
#include "base/ui_text.h"

namespace {
// The marker is kept complemented: the installer searches its own file for it, and
// must not find it in its own code.
constexpr uint8_t kMarkerComplement[ArchiveReader::kMarkerSize] = {0xB4, 0x96, 0x89, 0xDE,
                                                                   0xE5, 0xF8, 0xFF};

// Compares each of the 7 bytes, inverted, with the stored complement; `p` must have 7 readable
// bytes.
bool isMarkerAt(const uint8_t* p) {
    for (int i = 0; i < ArchiveReader::kMarkerSize; i++) {
        if ((p[i] ^ 0xFF) != kMarkerComplement[i]) return false;
    }
    return true;
}
constexpr int32_t kMaxNameBytes = 4095;
}  // namespace

// Appends to what was read before; a failed read counts as 0 bytes and only bytes actually got are
// kept: asking for 7 and getting 4 leaves size 4 and returns false.
bool HeaderBuffer::readFromFile(DiskFile& file, int32_t count) {
    const int32_t at = data.Count();
    data.Grow(count);
    const int32_t got = file.read(&data[at], static_cast<uint32_t>(count));
    const int32_t n = got < 0 ? 0 : got;
    data.SetCount(at + n);
    return n == count;
}

// Past the end it returns 0, sets `overrun` and still advances `readPos`, so a later check sees
// the position beyond `size()`.
uint8_t HeaderBuffer::get1() {
    if (readPos >= data.Count()) {
        overrun = true;
        readPos++;
        return 0;
    }
    return data[readPos++];
}

uint16_t HeaderBuffer::get2() {
    // Little-endian, with the low byte read first in its own statement to fix the order: 0x34 then
    // 0x12 give 0x1234.
    const uint16_t lo = get1();
    return static_cast<uint16_t>(lo | (get1() << 8));
}

uint32_t HeaderBuffer::get4() {
    const uint32_t lo = get2();
    return lo | (static_cast<uint32_t>(get2()) << 16);
}

void HeaderBuffer::getBytes(void* dst, int32_t count) {
    uint8_t* out = static_cast<uint8_t*>(dst);
    for (int32_t i = 0; i < count; i++) out[i] = get1();
}

// The first 2 bytes hold the stored CRC and are left out; the result is the low 16 bits of the
// checksum over bytes 2 up to the clamped position.
uint16_t HeaderBuffer::checksum(int32_t upToPosition) const {
    if (upToPosition > data.Count()) upToPosition = data.Count();
    if (upToPosition <= 2) return static_cast<uint16_t>(Crc32::checksumOf(nullptr, 0));
    return static_cast<uint16_t>(
        Crc32::checksumOf(data.Data() + 2, static_cast<size_t>(upToPosition - 2)));
}

void decodeWideName(const uint8_t* narrow, const uint8_t* enc, int32_t encSize, char16_t* out,
                    int32_t capacity) {
    // The first encoded byte is a high byte shared by later ops; each flags byte then gives four
    // 2-bit ops, read from its top bits. Example: {0x04, 0x40, 0x41} sets high 0x04, op 1 yields
    // 0x0441, then the input ends.
    int32_t i = 0;
    if (encSize > 0) {
        const uint32_t high = enc[0];
        int32_t p = 1;
        uint32_t flags = 0;
        int flagBits = 0;
        // Each step checks that the bytes it needs are there; a short last step ends it.
        while (p < encSize && i < capacity) {
            if (flagBits == 0) {
                flags = enc[p++];
                flagBits = 8;
                // A flags byte with nothing after it ends decoding.
                if (p >= encSize) break;
            }
            switch (flags >> 6) {
                // Op 0 takes one byte with high byte 0; op 1 takes one byte under the shared high
                // byte; op 2 takes two bytes little-endian; op 3 takes a run from the narrow name.
                case 0:
                    out[i++] = enc[p++];
                    break;
                case 1:
                    out[i++] = static_cast<char16_t>(enc[p++] + (high << 8));
                    break;
                case 2:
                    if (p + 1 >= encSize) {
                        p = encSize;
                        break;
                    }
                    out[i++] = static_cast<char16_t>(enc[p] + (enc[p + 1] << 8));
                    p += 2;
                    break;
                default: {
                    const uint32_t length = enc[p++];
                    // With bit 0x80, (length & 0x7F) + 2 characters are the narrow bytes plus a
                    // correction byte, modulo 256, under the high byte; otherwise length + 2
                    // narrow bytes are copied as they are, both read at the output positions, so
                    // `narrow` needs `capacity` readable bytes.
                    if (length & 0x80) {
                        if (p >= encSize) break;
                        const uint32_t correction = enc[p++];
                        for (uint32_t n = (length & 0x7F) + 2; n > 0 && i < capacity; n--, i++) {
                            out[i] = static_cast<char16_t>(((narrow[i] + correction) & 0xFF) +
                                                           (high << 8));
                        }
                    } else {
                        for (uint32_t n = length + 2; n > 0 && i < capacity; n--, i++) {
                            out[i] = narrow[i];
                        }
                    }
                    break;
                }
            }
            flags = (flags << 2) & 0xFF;
            flagBits -= 2;
        }
    }
    // A full output loses its last character to the terminator.
    out[i < capacity ? i : capacity - 1] = 0;
}

ArchiveReader::ArchiveReader() {
    mainHeader.headType = kMainHeader;
    mainHeader.headSize = 13;
}

ArchiveReader::~ArchiveReader() = default;

bool ArchiveReader::openArchive(const char* archiveName, const char16_t* wide) {
    if (!openOrReport(archiveName, wide)) return false;
    if (!isArchive(false)) {
        reportError(uiText(MsgBadArchive));
        close();
        return false;
    }
    return true;
}

bool ArchiveReader::isArchive(bool acceptBrokenMainHeader) {
    encryptedHeaders = false;
    uint8_t start[kMarkerSize];
    seek(0, os::SeekOrigin::Begin);
    if (read(start, kMarkerSize) != kMarkerSize) return false;
    sfxOffset = 0;
    if (!isMarkerAt(start)) {
        // The search covers up to kSearchSize bytes after the first 7, so buffer[i] lies at file
        // offset i + 7 and sfxOffset becomes the marker's own offset.
        uint8_t* buffer = static_cast<uint8_t*>(MemAlloc(kSearchSize + 16));
        if (buffer == nullptr) outOfMemory();
        const int32_t got = read(buffer, kSearchSize);
        bool found = false;
        for (int32_t i = 0; got >= kMarkerSize && i <= got - kMarkerSize; i++) {
            if (buffer[i] == 0x4B && isMarkerAt(buffer + i)) {
                sfxOffset = static_cast<uint32_t>(i + kMarkerSize);
                found = true;
                break;
            }
        }
        MemFree(buffer);
        if (!found) return false;
        // Reading the marker again leaves the file right after it, where the main header begins.
        seek(sfxOffset, os::SeekOrigin::Begin);
        if (read(start, kMarkerSize) != kMarkerSize) return false;
    }
    if (readHeader() == 0 || currentHeaderType != kMainHeader) return false;
    seekToNext();
    if (headerChecksum != mainHeader.headCrc) {
        reportError(uiText(MsgBadMainHeader));
        if (!acceptBrokenMainHeader) return false;
    }
    solid = (mainHeader.flags & kMainSolid) != 0;
    hasComment = (mainHeader.flags & kMainComment) != 0;
    encryptedHeaders = (mainHeader.flags & kMainEncryptedHeaders) != 0;

    // The subblocks right after the main header are walked only to learn whether a CMT one exists;
    // the saved positions make the next readNextHeader start again at the first block after the
    // main header.
    const uint64_t savedCurrent = currentBlockPos;
    const uint64_t savedNext = nextBlockPos;
    while (readNextHeader() != 0 && currentHeaderType == kSubBlockHeader) {
        if (CompareExact(subHeader.name, "CMT") == 0) hasComment = true;
    }
    currentBlockPos = savedCurrent;
    nextBlockPos = savedNext;
    seek(static_cast<int64_t>(nextBlockPos), os::SeekOrigin::Begin);
    return true;
}

void ArchiveReader::reportTruncated() {
    reportError(uiText(MsgUnexpectedEnd));
    setExitCode(ExitCode::Warning);
}

int32_t ArchiveReader::readHeader() {
    currentBlockPos = static_cast<uint64_t>(tell());
    // With encrypted headers, nothing past the marker and a 13-byte main header is read.
    if (encryptedHeaders && currentBlockPos >= sfxOffset + 20ULL) return 0;

    HeaderBuffer buffer;
    if (!buffer.readFromFile(*this, 7)) {
        // Nothing at all is the normal end right after the last block; a partial
        // header, or a block that should have been there, is a truncated archive.
        const uint64_t fileLength = static_cast<uint64_t>(length());
        if (buffer.size() > 0 || currentBlockPos > fileLength || nextBlockPos > fileLength) {
            reportTruncated();
        }
        return 0;
    }
    BaseHeader base;
    base.headCrc = buffer.get2();
    base.headType = buffer.get1();
    base.flags = buffer.get2();
    base.headSize = buffer.get2();
    // Under 7 bytes a header cannot hold its own base, and nextBlockPos would not advance.
    if (base.headSize < 7) {
        reportError(uiText(MsgBadFileHeader), "???");
        brokenHeader = true;
        setExitCode(ExitCode::CrcError);
        return 0;
    }
    int32_t rest = base.headSize - 7;
    if (base.headType == kOldCommentHeader ||
        (base.headType == kMainHeader && (base.flags & kMainComment))) {
        // These headers parse only 6 more bytes, so the rest of the block is left unread here;
        // nextBlockPos still uses the full headSize.
        rest = 6;
    }
    if (!buffer.readFromFile(*this, rest)) {
        reportTruncated();
        return 0;
    }
    nextBlockPos = currentBlockPos + base.headSize;

    switch (base.headType) {
        case kMainHeader:
            static_cast<BaseHeader&>(mainHeader) = base;
            mainHeader.reserved1 = buffer.get2();
            mainHeader.reserved2 = buffer.get4();
            break;
        case kFileHeader:
        case kSubBlockHeader: {
            const bool isSub = base.headType == kSubBlockHeader;
            FileHeader& header = isSub ? subHeader : fileHeader;
            static_cast<BaseHeader&>(header) = base;
            if (!decodeFileHeader(buffer, header, isSub)) {
                reportError(uiText(MsgBadFileHeader), "???");
                brokenHeader = true;
                setExitCode(ExitCode::CrcError);
                return 0;
            }
            // A size that would push the position past 2^63 - 1 sets nextBlockPos back to the
            // block's start.
            if (header.packSize > (~0ULL >> 1) - nextBlockPos) {
                nextBlockPos = currentBlockPos;  // an absurd size: refused below
            } else {
                nextBlockPos += header.packSize;
            }
            // With the comment flag, the check covers only the bytes parsed so far; otherwise it
            // covers every byte read.
            const int32_t checked = (header.flags & kFileComment) ? buffer.readPos : buffer.size();
            if (buffer.checksum(checked) != header.headCrc) {
                if (isSub) AppendBounded(header.name, "- ???", sizeof header.name);
                brokenHeader = true;
                setExitCode(ExitCode::Warning);
                reportError(uiText(MsgBadFileHeader), OemToAnsiShared(header.name));
            }
            break;
        }
        case kEndHeader:
            static_cast<BaseHeader&>(endHeader) = base;
            if (base.flags & kEndDataCrc) endHeader.dataCrc = buffer.get4();
            if (base.flags & kEndVolumeNumber) endHeader.volumeNumber = buffer.get2();
            break;
        default:
            // The 4 bytes after the base header add a data size to skip.
            if (base.flags & kLongBlock) {
                buffer.readPos = 7;
                nextBlockPos += buffer.get4();
            }
            break;
    }
    // Covers the whole buffer; isArchive and readSubData compare it with the stored CRC.
    headerChecksum = buffer.checksum(buffer.size());
    currentHeaderType = base.headType;
    // The chain must move forward, so a zero or wrapped size cannot make a walk loop forever.
    if (nextBlockPos <= currentBlockPos) {
        reportError(uiText(MsgBadFileHeader), "???");
        brokenHeader = true;
        setExitCode(ExitCode::CrcError);
        return 0;
    }
    return buffer.size();
}

bool ArchiveReader::decodeFileHeader(HeaderBuffer& buffer, FileHeader& h, bool isSub) {
    h.packSizeLow = buffer.get4();
    h.unpSizeLow = buffer.get4();
    h.hostOs = buffer.get1();
    h.fileCrc = buffer.get4();
    h.fileTime = buffer.get4();
    h.unpVer = buffer.get1();
    h.method = buffer.get1();
    h.nameSize = buffer.get2();
    h.attributes = buffer.get4();
    if (h.flags & kFileLarge) {
        h.highPackSize = buffer.get4();
        h.highUnpSize = buffer.get4();
    } else {
        h.highPackSize = 0;
        // Without the large flag, a low size of all ones marks the unpacked size as unknown: it
        // becomes 0x7FFFFFFF00000000.
        h.highUnpSize = h.unpSizeLow == 0xFFFFFFFF ? 0x7FFFFFFF : 0;
        if (h.unpSizeLow == 0xFFFFFFFF) h.unpSizeLow = 0;
    }
    h.packSize = (static_cast<uint64_t>(h.highPackSize) << 32) | h.packSizeLow;
    h.unpSize = (static_cast<uint64_t>(h.highUnpSize) << 32) | h.unpSizeLow;

    // The name: at most 4095 bytes kept, the single-byte form up to its NUL.
    const int32_t nameStart = buffer.readPos;
    const int32_t kept = h.nameSize < kMaxNameBytes ? h.nameSize : kMaxNameBytes;
    uint8_t* nameBytes = static_cast<uint8_t*>(MemAllocOrDie(kMaxNameBytes + 1 + 1024));
    // Zeroed, so bytes past those read act as terminators.
    memset(nameBytes, 0, kMaxNameBytes + 1 + 1024);
    buffer.getBytes(nameBytes, kept);
    // Of a 5000-byte name, 4095 bytes are kept, but readPos still moves past all 5000.
    buffer.readPos = nameStart + h.nameSize;
    int32_t narrowLength = 0;
    while (narrowLength < kept && nameBytes[narrowLength] != 0) narrowLength++;
    // At most 1023 bytes and a terminator go into `name`.
    const int32_t copied = narrowLength < 1023 ? narrowLength : 1023;
    memcpy(h.name, nameBytes, static_cast<size_t>(copied));
    h.name[copied] = 0;
    h.wideName[0] = 0;

    if (isSub) {
        // The fixed part of such a header is 32 bytes, 7 of base and 25 of fields; a salt takes 8
        // more.
        int32_t dataSize = h.headSize - h.nameSize - 32;
        if (h.flags & kFileSalt) dataSize -= 8;
        h.subData.Reset();
        if (dataSize > 0) {
            h.subData.SetCount(dataSize);
            buffer.getBytes(h.subData.Data(), dataSize);
        }
    } else {
        if (h.flags & kFileUnicode) {
            // The bytes after the NUL; with no NUL this is -1, nothing is decoded and the Unicode
            // flag is cleared below.
            const int32_t encodedSize = kept - narrowLength - 1;
            // The narrow bytes read by the decoder lie within the zeroed buffer.
            uint8_t narrow[1024] = {};
            memcpy(narrow, h.name, static_cast<size_t>(copied));
            decodeWideName(narrow, nameBytes + narrowLength + 1, encodedSize, h.wideName, 1024);
            if (h.wideName[0] == 0) h.flags &= static_cast<uint16_t>(~kFileUnicode);
        }
        // With unpVer under 20, attribute 0x10 alone marks a folder.
        if (h.unpVer < 20 && (h.attributes & 0x10)) h.flags |= kFileDirectoryMask;
        if (h.hostOs >= 6)
            h.attributes = (h.flags & kFileDirectoryMask) == kFileDirectoryMask ? 0x10 : 0x20;
        for (char* p = h.name; *p; p = NextChar(p)) {
            if (*p == '/') *p = '\\';
        }
        for (char16_t* p = h.wideName; *p; p++) {
            if (*p == u'/') *p = u'\\';
        }
    }
    MemFree(nameBytes);
    if (h.flags & kFileSalt) buffer.getBytes(h.salt, 8);
    h.modified.setFromDosTime(h.fileTime);
    h.created.Clear();
    h.accessed.Clear();
    h.archived.Clear();
    // The 16-bit mask holds four 4-bit fields, top first, for modified, created, accessed and
    // archived; bit 8 marks a time as present, and the modified time keeps the DOS time from
    // fileTime.
    if (h.flags & kFileExtTime) {
        const uint32_t mask = buffer.get2();
        TimeRecord* times[4] = {&h.modified, &h.created, &h.accessed, &h.archived};
        for (int i = 0; i < 4; i++) {
            const uint32_t mode = (mask >> ((3 - i) * 4)) & 0xF;
            if ((mode & 8) == 0) continue;
            if (i != 0) times[i]->setFromDosTime(buffer.get4());
            // The low 2 bits count fraction bytes, placed in the high bytes of 24 bits: mode 0x9
            // puts one byte b at b << 16, and mode 0xB puts three bytes at shifts 0, 8 and 16; bit
            // 4 adds one second.
            const int count = static_cast<int>(mode & 3);
            uint32_t fraction = 0;
            for (int j = 0; j < count; j++)
                fraction |= static_cast<uint32_t>(buffer.get1()) << (8 * (j + 3 - count));
            times[i]->fraction = static_cast<int32_t>(fraction);
            if (mode & 4) times[i]->second++;
        }
    }
    // Any read past the buffer makes the header invalid.
    return !buffer.overrun && buffer.readPos <= buffer.size();
}

int32_t ArchiveReader::searchSubBlock(const char* subName) {
    // Starts at the current position; returns 0 when the chain ends or an end header comes first.
    for (;;) {
        const int32_t size = readHeader();
        if (size == 0 || currentHeaderType == kEndHeader) return 0;
        if (currentHeaderType == kSubBlockHeader && CompareExact(subHeader.name, subName) == 0) {
            return size;
        }
        seekToNext();
    }
}

void ArchiveReader::convertAttributes() {
    // For hostOs above 2, attributes become 0x10 for a folder and 0x20 otherwise.
    if (fileHeader.hostOs > 2) fileHeader.attributes = isDirectory() ? 0x10 : 0x20;
}
