// The stream between the archive, the decoder and the output.
#include "extract/data_stream.h"

#include "archive/archive_reader.h"
#include "base/crc32.h"
#include "base/keep_responsive.h"
#include "base/memory.h"
#include "extract/extract_callbacks.h"

// This clears everything, including callbacks, showProgress, archiveLength and
// continuesInNextVolume. prepareForFile leaves those four as they are.
void DataStream::resetStream() {
    source = nullptr;
    destination = nullptr;
    packedLeft = packedRead = 0;
    unpackedCrc = 0xFFFFFFFF;
    unpackedSize = 0;
    testMode = skipUnpackedCrc = false;
    showProgress = true;
    continuesInNextVolume = nextVolumeMissing = false;
    archiveLength = 0;
    encryption = 0;
    callbacks = nullptr;
}

void DataStream::prepareForFile(ArchiveReader* newSource, DiskFile* newDestination,
                                uint64_t packedSize, bool test, bool skipCrc,
                                int encryptionVersion) {
    // Per-file reset: counters start again and the CRC starts at 0xFFFFFFFF, pre-inverted.
    packedRead = 0;
    packedLeft = packedSize;
    unpackedCrc = 0xFFFFFFFF;
    unpackedSize = 0;
    source = newSource;
    destination = newDestination;
    testMode = test;
    skipUnpackedCrc = skipCrc;
    encryption = encryptionVersion;
    nextVolumeMissing = false;
}

void DataStream::setFiles(ArchiveReader* newSource, DiskFile* newDestination) {
    // A null argument keeps the current source or destination.
    if (newSource) source = newSource;
    if (newDestination) destination = newDestination;
}

int32_t DataStream::read(void* buffer, uint32_t count) {
    int32_t r = 0;
    if (count != 0) {
        // Reads are clamped to what is left of this file. With packedLeft 100 and count 65536, 100
        // bytes come back; the next call asks for 0 and returns 0 without touching the source.
        const uint32_t n = packedLeft < count ? static_cast<uint32_t>(packedLeft) : count;
        if (source == nullptr || !source->isOpen()) return -1;
        r = n == 0 ? 0 : source->read(buffer, n);
        if (r > 0) {
            packedRead += static_cast<uint32_t>(r);
            packedLeft -= static_cast<uint32_t>(r);
        }
        // When this file's packed data is used up but goes on in the next volume, read flags
        // nextVolumeMissing and returns -1.
        if (packedLeft == 0 && continuesInNextVolume) {
            nextVolumeMissing = true;
            return -1;
        }
    }
    // Progress is reported on every call with a nonzero count, even one that reads nothing.
    if (source != nullptr && showProgress && callbacks != nullptr) {
        callbacks->reportProgress(archiveLength, source->currentBlockPos + packedRead);
    }
    KeepResponsive();
    return r;
}

void DataStream::write(const void* buffer, uint32_t count) {
    // Test mode decodes without writing, but the CRC and size are still updated for the check.
    if (!testMode && destination != nullptr) {
        destination->write(buffer, count);
    }
    if (!skipUnpackedCrc) unpackedCrc = Crc32::Update(unpackedCrc, buffer, count);
    unpackedSize += count;
    KeepResponsive();
}

void DataStream::copyStored(uint64_t size) {
    uint8_t* buffer = static_cast<uint8_t*>(MemAlloc(kCopyBlock));
    if (buffer == nullptr) OutOfMemory();
    for (;;) {
        // Copying stops when read returns 0 at the end of the packed data, or -1.
        const int32_t n = read(buffer, kCopyBlock);
        if (n <= 0) break;
        // part clamps each write to the bytes still owed: with size 70000, 65536 bytes are written
        // first, then 4464.
        const uint32_t part = size < static_cast<uint64_t>(n) ? static_cast<uint32_t>(size)
                                                              : static_cast<uint32_t>(n);
        write(buffer, part);
        size -= part;
    }
    MemFree(buffer);
}
