// Packed input and unpacked output of one file: bounded reads from the archive, the
// CRC-32 of what is unpacked, the output (a file or nothing), progress and
// the stop check.
#pragma once

#include <stdint.h>

#include "unpack/unpack_stream.h"

class ArchiveReader;
class DiskFile;
class ExtractCallbacks;

class DataStream : public UnpackStream {
public:
    // Stored data are copied in blocks of this size.
    static constexpr uint32_t kCopyBlock = 0x10000;
    // Files up to this size are not pre-sized: stored ones are written in one call, and the
    // decoder writes small files whole.
    static constexpr uint64_t kPresizeMinimum = kCopyBlock;

    DataStream() { resetStream(); }

    void resetStream();
    void prepareForFile(ArchiveReader* source, DiskFile* destination, uint64_t packedSize,
                        bool testMode, bool skipUnpackedCrc, int encryption);
    void setFiles(ArchiveReader* source, DiskFile* destination);
    void copyStored(uint64_t size);

    int32_t read(void* buffer, uint32_t count);
    void write(const void* buffer, uint32_t count);

    int32_t readPacked(void* dst, uint32_t size) override { return read(dst, size); }
    void writeUnpacked(const void* src, uint32_t size) override { write(src, size); }

    ArchiveReader* source;
    DiskFile* destination;
    uint64_t packedLeft;
    uint64_t packedRead;
    uint32_t unpackedCrc;
    uint64_t unpackedSize;  // bytes written for the current file
    bool testMode;
    bool skipUnpackedCrc;
    bool showProgress;
    bool continuesInNextVolume;
    bool nextVolumeMissing;
    uint64_t archiveLength;
    int encryption;
    ExtractCallbacks* callbacks;  // progress goes there; none: no progress

protected:
    ~DataStream() = default;
};
