// Decoded block headers of the archive.
#pragma once

#include <stdint.h>

#include "base/grow_array.h"
#include "base/time_record.h"

enum HeaderType : uint8_t {
    kMarkHeader = 0x72,
    kMainHeader = 0x73,
    kFileHeader = 0x74,
    kOldCommentHeader = 0x75,
    kOldAuthenticity = 0x76,
    kSignatureHeader = 0x79,
    kSubBlockHeader = 0x7A,
    kEndHeader = 0x7B,
};

// Flags of file headers and subblocks.
constexpr uint16_t kFileSplitBefore = 0x0001;
constexpr uint16_t kFileSplitAfter = 0x0002;
constexpr uint16_t kFileEncrypted = 0x0004;
constexpr uint16_t kFileComment = 0x0008;
constexpr uint16_t kFileSolid = 0x0010;
constexpr uint16_t kFileDirectoryMask = 0x00E0;
constexpr uint16_t kFileLarge = 0x0100;
constexpr uint16_t kFileUnicode = 0x0200;
constexpr uint16_t kFileSalt = 0x0400;
constexpr uint16_t kFileVersion = 0x0800;
constexpr uint16_t kFileExtTime = 0x1000;
constexpr uint16_t kSkipIfUnknown = 0x4000;
constexpr uint16_t kLongBlock = 0x8000;

// Flags of the main header.
constexpr uint16_t kMainComment = 0x0002;
constexpr uint16_t kMainSolid = 0x0008;
constexpr uint16_t kMainEncryptedHeaders = 0x0080;

// Flags of the end-of-archive header.
constexpr uint16_t kEndNextVolume = 0x0001;
constexpr uint16_t kEndDataCrc = 0x0002;
constexpr uint16_t kEndVolumeNumber = 0x0008;

constexpr uint8_t kMethodStored = 0x30;

// The unpacked size of a header whose UNP_SIZE says that the size was not known.
constexpr uint64_t kUnknownUnpSize = 0x7FFFFFFF00000000ULL;

struct BaseHeader {
    uint16_t headCrc = 0;
    uint8_t headType = 0;
    uint16_t flags = 0;
    uint16_t headSize = 0;
};

struct MainHeader : BaseHeader {
    uint16_t reserved1 = 0;
    uint32_t reserved2 = 0;
};

struct EndHeader : BaseHeader {
    uint32_t dataCrc = 0;
    uint16_t volumeNumber = 0;
};

// A file header or a new-style subblock: one layout.
struct FileHeader : BaseHeader {
    uint32_t packSizeLow = 0, unpSizeLow = 0;
    uint8_t hostOs = 0;
    uint32_t fileCrc = 0;
    uint32_t fileTime = 0;
    uint8_t unpVer = 0;
    uint8_t method = 0;
    uint16_t nameSize = 0;
    uint32_t attributes = 0;  // a subblock's own flags
    uint32_t highPackSize = 0, highUnpSize = 0;
    char name[1024] = {};
    char16_t wideName[1024] = {};
    GrowArray<uint8_t> subData;
    uint8_t salt[8] = {};
    TimeRecord modified, created, accessed, archived;
    uint64_t packSize = 0, unpSize = 0;
};
