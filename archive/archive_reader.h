// Finds the archive inside the executable and walks its block headers.
#pragma once

#include <stdint.h>

#include "archive/disk_file.h"
#include "archive/file_header.h"

// The bytes of one header as read from the file. Reads past what was read give 0
// and set `overrun`, so that a short or inconsistent header never uses bytes it
// does not have.
class HeaderBuffer {
public:
    bool readFromFile(DiskFile& file, int32_t count);  // false when fewer bytes came
    uint8_t get1();
    uint16_t get2();
    uint32_t get4();
    void getBytes(void* dst, int32_t count);
    uint16_t checksum(int32_t upToPosition) const;
    int32_t size() const { return data.Count(); }

    GrowArray<uint8_t> data;
    int32_t readPos = 0;
    bool overrun = false;
};

class ArchiveReader : public DiskFile {
public:
    static constexpr int32_t kMarkerSize = 7;
    static constexpr int32_t kSearchSize = 0x40000 - 16;

    ArchiveReader();
    ~ArchiveReader() override;  // out of line: the vtable stays in the core, built without RTTI

    bool openArchive(const char* name, const char16_t* wide);
    bool isArchive(bool acceptBrokenMainHeader);
    int32_t readHeader();
    void seekToNext() { seek(static_cast<int64_t>(nextBlockPos), os::SeekOrigin::Begin); }
    // The header of the next block in the chain, read from where the last header said its
    // block ends (a folder entry's packed bytes included), wherever the file stands: the
    // extraction and the listing walk the same blocks through here.
    int32_t readNextHeader() {
        seekToNext();
        return readHeader();
    }
    int32_t searchSubBlock(const char* subName);
    bool isDirectory() const {
        return (fileHeader.flags & kFileDirectoryMask) == kFileDirectoryMask;
    }
    bool isVolumeLabel() const { return fileHeader.hostOs <= 2 && (fileHeader.attributes & 0x08); }
    void convertAttributes();

    uint32_t sfxOffset = 0;
    uint64_t currentBlockPos = 0;
    uint64_t nextBlockPos = 0;
    uint8_t currentHeaderType = 0;
    MainHeader mainHeader;
    FileHeader fileHeader;
    FileHeader subHeader;
    EndHeader endHeader;
    uint16_t headerChecksum = 0;
    bool brokenHeader = false;
    bool solid = false;
    bool hasComment = false;
    bool encryptedHeaders = false;

private:
    bool decodeFileHeader(HeaderBuffer& buffer, FileHeader& header, bool isSub);
    void reportTruncated();
};

// The UTF-16 form of a name from its single-byte form and the encoded bytes.
void decodeWideName(const uint8_t* narrow, const uint8_t* encoded, int32_t encodedSize,
                    char16_t* out, int32_t capacity);
