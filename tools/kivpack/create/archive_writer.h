// Writes Kiv archives (block layout 2.9): main header, comment subblock, one header per
// file and folder with its data, end of archive.
//
// Files are read and packed in pieces, never held whole: a file's header goes out first
// with its sizes and CRC left open, and is written again once its data are through. The
// output must therefore be seekable. Packed output of a file may arrive while later files
// are read (the chunks are parsed on worker threads), so entries wait in a queue until
// the data before them are complete.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/time_record.h"
#include "pack/lz_encoder.h"

class PpmEncoder;
class WorkerPool;

struct PackEntry {
    std::string sourcePath;    // where the data come from (system name)
    std::string archivedName;  // relative name with backslashes, UTF-8
    bool isDirectory = false;
    bool readOnly = false;
    uint64_t size = 0;
    uint64_t modified = 0;  // system file time, UTC, 100 ns since 1601
};

struct PackOptions {
    int level = 0;  // 0 stored, 1 fastest .. 5 best
    bool solid = false;
    std::vector<uint8_t> comment;  // raw bytes of the install script
    bool hasComment = false;
    // The text model: forced for every file (ppmForced), or tried for text files at
    // levels 3 and above and kept where it is smaller.
    bool ppmForced = false;
    int ppmOrder = 6;
    int ppmMegabytes = 16;
    // Threads that parse; the output does not depend on it.
    int threads = 1;
    // Bytes of all files to pack: a solid archive's chunks are cut from it.
    uint64_t totalBytes = 0;
};

// Orders the text model's block header can carry.
bool isValidPpmOrder(int order);
// Whether data look like text, where the text model pays.
bool looksLikeText(const uint8_t* data, size_t size);

// The local time a header stores for a system file time: times before 1980 or after
// 2107, which the DOS fields cannot hold, become the first or last moment they can.
TimeRecord storedTime(uint64_t fileTime);
// The header checksum: low 16 bits of the CRC-32 of the header from its type byte on.
uint16_t headerChecksum(const uint8_t* header, size_t size);
// The UTF-16 form of a name in the archive's compact encoding.
std::vector<uint8_t> encodeWideName(const std::u16string& name);

class ArchiveWriter : private LzSink {
public:
    ArchiveWriter(FILE* file, const PackOptions& packOptions);
    ~ArchiveWriter() override;

    // The name the messages give the output (default "the archive").
    void setOutputName(const std::string& name) { outputName = name; }

    bool writeStart();
    bool writeEntry(const PackEntry& entry);
    bool writeEnd();
    const char* error() const { return errorText.c_str(); }
    // Called with the bytes of the files read so far, after each piece read.
    void setProgress(std::function<void(uint64_t bytesDone)> callback) {
        progress = std::move(callback);
    }

private:
    // An entry whose header is not final yet.
    struct Pending {
        PackEntry entry;
        bool viaEncoder = false;  // its data come from an encoder, in pieces
        bool solidContinued = false;
        bool headerWritten = false;
        fpos_t headerPos{};
        size_t headerSize = 0;
        uint32_t crc = 0;
        uint64_t packed = 0;  // packed bytes received
    };

    void packedBytes(const uint8_t* data, size_t size) override;
    void fileDone() override;

    bool put(const void* data, size_t size);
    bool fail(const std::string& why);
    // A failed write or seek of the output, with the system's reason.
    bool failWriting();
    // Writes the header with the sizes, CRC and method known so far; at the end of the
    // data it is written again in place.
    bool writeHeader(Pending& p, uint64_t packSize, uint8_t method);
    bool finishEntry(Pending& p, uint64_t packSize, uint8_t method);
    // Writes the entries at the head of the queue whose data do not come from the
    // encoder, and opens the header of the next one that does.
    bool startQueueHead();
    // The file's own bytes, stored; the CRC must still match.
    bool storeFile(Pending& p);
    bool readFile(const PackEntry& e, uint32_t* crc,
                  bool (ArchiveWriter::*sinkPiece)(const uint8_t*, size_t));
    bool encodePiece(const uint8_t* data, size_t size);
    bool ppmPiece(const uint8_t* data, size_t size);
    bool storePiece(const uint8_t* data, size_t size);
    bool writePpmFile(Pending& p);
    bool writeStoredFile(Pending& p);

    FILE* out;
    PackOptions options;
    std::unique_ptr<WorkerPool> pool;
    std::unique_ptr<AlternativeCoder> textTrial;
    std::unique_ptr<LzEncoder> lz;
    std::deque<Pending> queue;
    // The text model: one per file, or in a solid group the one the previous file left.
    std::vector<uint8_t> ppmOutput;
    std::unique_ptr<PpmEncoder> ppm;
    std::vector<uint8_t> buffer;
    bool failed = false;
    std::string errorText;
    std::string outputName = "the archive";
    std::function<void(uint64_t)> progress;
    uint64_t bytesRead = 0;
    bool rereading = false;  // a file stored after all: its bytes were counted once
};
