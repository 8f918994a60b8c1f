/*
 * Writes the archive's blocks in order: the signature and main header, an optional comment
 * subblock, one header per entry followed by its data, and the end block. Each entry's header
 * first goes out with provisional sizes and CRC at a remembered position, and finishEntry or
 * storeFile rewrites it there once the data are through; this seeking back and forth needs a
 * seekable output. Data take one of three routes: stored through readFile and storePiece, the text
 * model through writePpmFile and ppmPiece, or the LZ encoder, which calls back into packedBytes
 * and fileDone. The deque of Pending entries keeps the output in entry order: startQueueHead
 * writes queued stored entries and opens the header of the next encoded one. Any failure sets
 * failed and keeps the first message, after which every writing call returns false.
 */
#include "tools/kivpack/create/archive_writer.h"

#include <errno.h>
#include <string.h>

#include <algorithm>

#include "base/crc32.h"
#include "base/os.h"
#include "base/time_record.h"
#include "pack/little_endian.h"
#include "pack/lz_encoder.h"
#include "pack/ppm_encoder.h"
#include "pack/worker_pool.h"

namespace {

// The seven signature bytes written ahead of the main header.
constexpr uint8_t kMarker[7] = {0x4B, 0x69, 0x76, 0x21, 0x1A, 0x07, 0x00};
// Host system byte of every file header and of the comment subblock.
constexpr uint8_t kHostWin32 = 2;
// Files are read and handed on in pieces of 1 MiB; buffer is sized to it.
constexpr size_t kReadPiece = size_t(1) << 20;
// The text model's output goes to the file in pieces of this size.
constexpr size_t kPpmDrain = size_t(1) << 20;
// A solid file's packed size is not known when its header is written: from this size on
// its header has the 64-bit size fields, which the packed size cannot outgrow.
constexpr uint64_t kLargeSolid = 0xF0000000ULL;

// Fills in HEAD_SIZE and HEAD_CRC of a header whose 7 common bytes lead `b`.
void finishHeader(std::vector<uint8_t>& b) {
    // HEAD_SIZE (bytes 5..6) goes in before the checksum (bytes 0..1) because the checksum covers
    // it; writeHeader keeps file headers within 16 bits before calling this.
    b[5] = static_cast<uint8_t>(b.size());
    b[6] = static_cast<uint8_t>(b.size() >> 8);
    const uint16_t crc = headerChecksum(b.data(), b.size());
    b[0] = static_cast<uint8_t>(crc);
    b[1] = static_cast<uint8_t>(crc >> 8);
}

// The seven common bytes: two checksum placeholder bytes, the type, the flags little-endian and
// two size placeholder bytes, all filled in by finishHeader.
std::vector<uint8_t> startHeader(uint8_t type, uint16_t flags) {
    std::vector<uint8_t> b = {0, 0, type};
    putLe16(b, flags);
    putLe16(b, 0);
    return b;
}

// Each code point's length comes from its lead byte; code points from 0x10000 become a surrogate
// pair, e.g. U+1F600: 0x1F600 - 0x10000 = 0xF600, giving 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200
// = 0xDE00.
std::u16string utf16FromUtf8(const std::string& s) {
    std::u16string out;
    for (size_t i = 0; i < s.size();) {
        const uint8_t c = static_cast<uint8_t>(s[i]);
        uint32_t cp;
        int n;
        if (c < 0x80) {
            cp = c;
            n = 1;
        } else if ((c >> 5) == 6) {
            cp = c & 0x1F;
            n = 2;
        } else if ((c >> 4) == 14) {
            cp = c & 0x0F;
            n = 3;
        } else {
            cp = c & 0x07;
            n = 4;
        }
        for (int k = 1; k < n && i + static_cast<size_t>(k) < s.size(); k++) {
            cp = (cp << 6) | (static_cast<uint8_t>(s[i + static_cast<size_t>(k)]) & 0x3F);
        }
        i += static_cast<size_t>(n);
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

// Only bytes 32..127 count; a control byte or any UTF-8 byte makes the name go out with its
// Unicode form.
bool isAscii(const std::string& s) {
    for (char c : s) {
        if (static_cast<uint8_t>(c) < 32 || static_cast<uint8_t>(c) > 127) return false;
    }
    return true;
}

// The single-byte name in the OEM code page; characters it lacks become '?'.
std::string oemName(const std::u16string& wide) {
    std::string out;
    for (char16_t u : wide) {
        char buf[8];
        // Each UTF-16 unit is converted alone, so a unit the OEM code page lacks, a surrogate
        // half, or one that needs two bytes (n != 1) becomes '?', and the narrow name has one byte
        // per unit.
        const int n = os::WideToMultiByte(os::OemCodePage(), &u, 1, buf, sizeof buf);
        if (n == 1) {
            out.push_back(buf[0]);
        } else {
            out.push_back('?');
        }
    }
    return out;
}

}  // namespace

// Bytes 0..1 are the checksum itself and are left out; size must be at least 2.
uint16_t headerChecksum(const uint8_t* header, size_t size) {
    return static_cast<uint16_t>(Crc32::checksumOf(header + 2, size - 2));
}

// Output: the chosen high byte, then before every four units a flag byte holding 2 bits per unit
// from the top down; mode 0 is one byte with high byte 0, mode 1 one byte with the chosen high
// byte, mode 2 the low then the high byte. Example "a" + U+0416: high 0x04, output 04 10 61 16
// (flag 0<<6 | 1<<4).
std::vector<uint8_t> encodeWideName(const std::u16string& name) {
    // The most frequent high byte among the units above 0xFF makes mode 1 pay.
    unsigned counts[256] = {};
    for (char16_t u : name) {
        if (u > 0xFF) counts[u >> 8]++;
    }
    uint8_t high = 0;
    // Ties keep the lower high byte; a name with no unit above 0xFF leaves high at 0, so every
    // unit takes mode 0.
    for (int h = 1; h < 256; h++) {
        if (counts[h] > counts[high]) high = static_cast<uint8_t>(h);
    }
    std::vector<uint8_t> out = {high};
    size_t flagPos = 0;
    int flagBits = 0;
    for (char16_t u : name) {
        // The flag byte is reserved before the data of its four units and ORed in as each unit's
        // mode is known.
        if (flagBits == 0) {
            flagPos = out.size();
            out.push_back(0);
            flagBits = 8;
        }
        uint32_t mode;
        if (u <= 0xFF) {
            mode = 0;
            out.push_back(static_cast<uint8_t>(u));
        } else if ((u >> 8) == high) {
            mode = 1;
            out.push_back(static_cast<uint8_t>(u));
        } else {
            mode = 2;
            out.push_back(static_cast<uint8_t>(u));
            out.push_back(static_cast<uint8_t>(u >> 8));
        }
        flagBits -= 2;
        out[flagPos] = static_cast<uint8_t>(out[flagPos] | (mode << flagBits));
    }
    return out;
}

bool looksLikeText(const uint8_t* data, size_t size) {
    if (size == 0) return false;
    size_t control = 0;
    for (size_t i = 0; i < size; i++) {
        const uint8_t c = data[i];
        if (c < 9 || (c > 13 && c < 32)) control++;
    }
    return control * 100 < size;  // under 1 % control bytes
}

namespace {

// The text model tried on a whole small file; empty when it does not look like text or
// the model cannot code it.
class TextModelTrial final : public AlternativeCoder {
public:
    // Given to the LZ encoder as its alternative coder, so one instance serves every file and code
    // must keep no state between calls.
    TextModelTrial(int modelOrder, int megabytes) : order(modelOrder), mb(megabytes) {}
    std::vector<uint8_t> code(const uint8_t* data, size_t size) const override {
        if (!looksLikeText(data, size)) return {};
        std::vector<uint8_t> packed;
        PpmEncoder ppm(packed);
        // Passing true starts a fresh model for every trial, so no file's result depends on
        // another's.
        bool ok = ppm.beginBlock(true, order, static_cast<uint32_t>(mb), -1);
        for (size_t i = 0; ok && i < size; i++) ok = ppm.encodeLiteral(data[i]);
        ok = ok && ppm.endFile();
        // A partial coding is never returned: any failure yields an empty result.
        if (!ok) packed.clear();
        return packed;
    }

private:
    int order, mb;
};

}  // namespace

// The LZ encoder exists only at levels 1..5 without ppmForced; with level 0 or ppmForced lz stays
// null, which writeEntry uses to choose stored or text-model writing.
ArchiveWriter::ArchiveWriter(FILE* file, const PackOptions& packOptions)
    : out(file), options(packOptions) {
    if (options.level > 0 && !options.ppmForced) {
        LzOptions lzOptions;
        lzOptions.level = options.level;
        lzOptions.solid = options.solid;
        // Only a solid archive takes its chunk size from the total bytes of all files.
        if (options.solid) lzOptions.chunkSize = chunkSizeFor(options.totalBytes);
        // One thread leaves lzOptions.pool unset and pool null.
        if (options.threads > 1) {
            pool = std::make_unique<WorkerPool>(options.threads);
            lzOptions.pool = pool.get();
        }
        // The text-model trial is offered only to non-solid archives at level 3 and above.
        if (options.level >= 3 && !options.solid) {
            textTrial = std::make_unique<TextModelTrial>(options.ppmOrder, options.ppmMegabytes);
            lzOptions.alternative = textTrial.get();
        }
        // The encoder hands packed bytes and file ends back to this writer through its LzSink
        // side, packedBytes and fileDone.
        LzSink* sink = this;
        lz = std::make_unique<LzEncoder>(lzOptions, sink);
    }
}

ArchiveWriter::~ArchiveWriter() = default;

// Orders 2..16, then every third from 19 to 64: 19, 22, ... 64, since (64 - 16) % 3 == 0.
bool isValidPpmOrder(int order) {
    return (order >= 2 && order <= 16) || (order > 16 && order <= 64 && (order - 16) % 3 == 0);
}

// Keeps the first reason only, and always returns false so callers can return fail(...).
bool ArchiveWriter::fail(const std::string& why) {
    if (!failed) errorText = why;
    failed = true;
    return false;
}

bool ArchiveWriter::failWriting() {
    // Falls back to EIO when the failing call left errno at 0, so the message always names a
    // cause.
    return fail("cannot write " + outputName + ": " + strerror(errno != 0 ? errno : EIO));
}

bool ArchiveWriter::put(const void* data, size_t size) {
    if (failed) return false;
    // Cleared so that failWriting reports this write's error, not an older one.
    errno = 0;
    if (size == 0 || fwrite(data, 1, size, out) == size) return true;
    return failWriting();
}

bool ArchiveWriter::writeStart() {
    if (!put(kMarker, sizeof kMarker)) return false;
    // The main header carries flag 0x0008 in a solid archive, then two reserved fields, zero.
    std::vector<uint8_t> main = startHeader(0x73, options.solid ? 0x0008 : 0);
    putLe16(main, 0);
    putLe32(main, 0);
    finishHeader(main);
    if (!put(main.data(), main.size())) return false;
    if (!options.hasComment) return true;

    const std::vector<uint8_t>& text = options.comment;
    // By default the raw text is stored with method 0x30.
    std::vector<uint8_t> packed = text;
    uint8_t method = 0x30;
    if (options.level > 0) {
        // Its own stream: the comment is unpacked before and apart from the files.
        LzOptions lzOptions;
        lzOptions.level = options.level;
        // A separate encoder with only the level set, not solid and without the pool, so the
        // comment can be unpacked on its own.
        LzEncoder commentEncoder(lzOptions);
        std::vector<uint8_t> compressed = commentEncoder.compressFile(text.data(), text.size());
        // The packed form is kept only when strictly smaller; level 3 then gives method 0x33.
        if (compressed.size() < text.size()) {
            packed.swap(compressed);
            method = static_cast<uint8_t>(0x30 + options.level);
        }
    }
    std::vector<uint8_t> sub = startHeader(0x7A, 0x8000);
    // createCommand keeps the comment under 0x4000000 bytes, so both 32-bit sizes hold it; the CRC
    // is of the unpacked text.
    putLe32(sub, static_cast<uint32_t>(packed.size()));
    putLe32(sub, static_cast<uint32_t>(text.size()));
    sub.push_back(kHostWin32);
    putLe32(sub, Crc32::checksumOf(text.data(), text.size()));
    putLe32(sub, 0);  // time
    // The same version byte as file headers, then the method and a 3-byte name, "CMT".
    sub.push_back(29);
    sub.push_back(method);
    putLe16(sub, 3);
    putLe32(sub, 0);  // plain single-byte text
    sub.insert(sub.end(), {'C', 'M', 'T'});
    finishHeader(sub);
    return put(sub.data(), sub.size()) && put(packed.data(), packed.size());
}

TimeRecord storedTime(uint64_t fileTime) {
    // Beyond the DOS fields: the nearest time they hold, not a year wrapped around.
    constexpr uint32_t kFirstDosTime = 1u << 21 | 1u << 16;  // 1980-01-01 00:00:00
    constexpr uint32_t kLastDosTime =                        // 2107-12-31 23:59:58
        127u << 25 | 12u << 21 | 31u << 16 | 23u << 11 | 59u << 5 | 29u;
    TimeRecord t;
    t.setFromSystemTime(fileTime);
    if (t.year < 1980) {
        t.setFromDosTime(kFirstDosTime);
    } else if (t.year > 2107) {
        t.setFromDosTime(kLastDosTime);
        t.second++;  // the odd second goes into the extended time
    }
    return t;
}

bool ArchiveWriter::writeHeader(Pending& p, uint64_t packSize, uint8_t method) {
    const PackEntry& entry = p.entry;
    const uint64_t size = entry.size;
    // A solid file's first header goes out before its packed size is known, so from kLargeSolid on
    // it takes the 64-bit fields, e.g. 0xF0000000 bytes even though that fits 32 bits.
    const bool large = size > 0xFFFFFFFFULL || (options.solid && size >= kLargeSolid);
    // large depends only on the entry, so a header opened without 64-bit fields cannot grow them
    // on its rewrite; a packed size beyond 32 bits is then refused.
    if (packSize > 0xFFFFFFFFULL && !large) return fail("too large to pack: " + entry.archivedName);
    const std::u16string wide = utf16FromUtf8(entry.archivedName);
    const bool unicode = !isAscii(entry.archivedName);

    // Extended times: the modification time's odd second and 100-ns fraction, in as few
    // bytes as the fraction needs (its high bytes); none where the DOS time says it all.
    const TimeRecord time = storedTime(entry.modified);
    // The fraction is kept in up to 3 bytes with its all-zero low bytes dropped: 0x123400 has a
    // zero low byte, so fractionBytes is 2.
    const uint32_t fraction = static_cast<uint32_t>(time.fraction);
    const int fractionBytes = fraction == 0         ? 0
                              : (fraction & 0xFF)   ? 3
                              : (fraction & 0xFF00) ? 2
                                                    : 1;
    const bool extendedTime = fractionBytes > 0 || (time.second & 1);

    // Every input to the header's length (flags, name, extended time) comes from the entry alone,
    // so a rewrite with other sizes, CRC or method has the same length and overwrites the first
    // header exactly.
    uint16_t flags = 0x8000;
    if (extendedTime) flags |= 0x1000;
    if (entry.isDirectory) flags |= 0x00E0;
    if (large) flags |= 0x0100;
    if (unicode) flags |= 0x0200;
    if (p.solidContinued) flags |= 0x0010;

    // The system attribute bits: directory 0x10, archive 0x20, read-only 0x01.
    uint32_t attributes = entry.isDirectory ? 0x10 : 0x20;
    if (entry.readOnly) attributes |= 0x01;

    std::vector<uint8_t> name;
    // A Unicode name is stored as its OEM form, a zero byte, then the compact UTF-16 form; the
    // name length counts all three.
    const std::string narrow = unicode ? oemName(wide) : entry.archivedName;
    name.assign(narrow.begin(), narrow.end());
    if (unicode) {
        name.push_back(0);
        const std::vector<uint8_t> encoded = encodeWideName(wide);
        name.insert(name.end(), encoded.begin(), encoded.end());
    }

    std::vector<uint8_t> h = startHeader(0x74, flags);
    putLe32(h, static_cast<uint32_t>(packSize));
    putLe32(h, static_cast<uint32_t>(size));
    h.push_back(kHostWin32);
    putLe32(h, p.crc);
    putLe32(h, time.toDosTime());
    h.push_back(29);
    h.push_back(method);
    putLe16(h, static_cast<uint32_t>(name.size()));
    putLe32(h, attributes);
    if (large) {
        putLe32(h, static_cast<uint32_t>(packSize >> 32));
        putLe32(h, static_cast<uint32_t>(size >> 32));
    }
    h.insert(h.end(), name.begin(), name.end());
    if (extendedTime) {
        // The 4 flag bits sit in the top of the 16-bit field: an odd second with 2 fraction bytes
        // gives (8 | 4 | 2) << 12 = 0xE000.
        putLe16(h, (8u | ((time.second & 1) ? 4u : 0u) | static_cast<uint32_t>(fractionBytes))
                       << 12);
        for (int j = 0; j < fractionBytes; j++) {
            // Writes the fraction's top fractionBytes bytes, lowest first: for 0x123400 and 2
            // bytes, shifts 8 and 16 give 0x34 then 0x12.
            h.push_back(static_cast<uint8_t>(fraction >> (8 * (j + 3 - fractionBytes))));
        }
    }
    // Checked before finishHeader writes the size into 16 bits.
    if (h.size() > 0xFFFF) return fail("name too long: " + entry.archivedName);
    finishHeader(h);
    // Only the first writing records the position; every later rewrite is made at it.
    if (!p.headerWritten) {
        if (fgetpos(out, &p.headerPos) != 0) return failWriting();
        p.headerWritten = true;
        p.headerSize = h.size();
    }
    return put(h.data(), h.size());
}

// After the rewrite the output goes back to its end, so the next entry's data follow this entry's.
bool ArchiveWriter::finishEntry(Pending& p, uint64_t packSize, uint8_t method) {
    if (failed) return false;
    if (fsetpos(out, &p.headerPos) != 0) return failWriting();
    if (!writeHeader(p, packSize, method)) return false;
    if (fseek(out, 0, SEEK_END) != 0) return failWriting();
    return true;
}

// Reads e.size bytes in kReadPiece pieces, updating the CRC and passing each piece to `piece`; the
// file counts as changed if it turns out shorter or longer than the listed size.
bool ArchiveWriter::readFile(const PackEntry& e, uint32_t* crc,
                             bool (ArchiveWriter::*piece)(const uint8_t*, size_t)) {
    FILE* in = fopen(e.sourcePath.c_str(), "rb");
    if (in == nullptr) return fail("cannot read " + e.sourcePath + ": " + strerror(errno));
    buffer.resize(kReadPiece);
    uint32_t c = 0xFFFFFFFF;
    uint64_t total = 0;
    bool ok = true;
    while (ok && total < e.size) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(kReadPiece, e.size - total));
        const size_t got = fread(buffer.data(), 1, want, in);
        // A read of 0 ends the loop at end of file or on an error; ferror below tells them apart.
        if (got == 0) break;
        c = Crc32::Update(c, buffer.data(), got);
        total += got;
        ok = (this->*piece)(buffer.data(), got);
        // A file read a second time for storeFile is not counted again in the progress.
        if (!rereading) {
            bytesRead += got;
            if (progress) progress(bytesRead);
        }
    }
    // A byte past e.size means the file grew after it was listed.
    const bool more = fgetc(in) != EOF;
    const int readError = ferror(in) ? errno : 0;
    fclose(in);
    // A failing sink has already recorded its own reason, which takes precedence over the read
    // error.
    if (!ok) return false;
    if (readError != 0) return fail("cannot read " + e.sourcePath + ": " + strerror(readError));
    if (total != e.size || more) {
        return fail("cannot read " + e.sourcePath + " (it changed while packing)");
    }
    *crc = ~c;
    return true;
}

// The encoder may call packedBytes and fileDone from inside write; failures there show up only as
// failed.
bool ArchiveWriter::encodePiece(const uint8_t* data, size_t size) {
    lz->write(data, size);
    return !failed;
}

bool ArchiveWriter::storePiece(const uint8_t* data, size_t size) { return put(data, size); }

// The model writes into ppmOutput; draining it through packedBytes about every 1 MiB keeps the
// whole packed file out of memory. queue.front() is the file being coded, the only entry on this
// route.
bool ArchiveWriter::ppmPiece(const uint8_t* data, size_t size) {
    Pending& p = queue.front();
    for (size_t i = 0; i < size; i++) {
        if (!ppm->encodeLiteral(data[i]))
            return fail("the text model cannot code " + p.entry.sourcePath);
    }
    if (ppmOutput.size() >= kPpmDrain) {
        packedBytes(ppmOutput.data(), ppmOutput.size());
        ppmOutput.clear();
    }
    return !failed;
}

// Used when packing did not shrink the file: the header is rewritten with method 0x30 and the
// file's size, and the file is read again over the packed bytes. packedBytes wrote at most the
// file's size of them, so the stored bytes end at the output's end and no seek is needed.
bool ArchiveWriter::storeFile(Pending& p) {
    if (fsetpos(out, &p.headerPos) != 0) return failWriting();
    const uint32_t expected = p.crc;
    if (!writeHeader(p, p.entry.size, 0x30)) return false;
    uint32_t crc = 0;
    rereading = true;
    const bool read = readFile(p.entry, &crc, &ArchiveWriter::storePiece);
    rereading = false;
    if (!read) return false;
    // The CRC of the first reading is still in the header, so a file that changed between the two
    // readings is refused.
    if (crc != expected)
        return fail("cannot read " + p.entry.sourcePath + " (it changed while packing)");
    return true;
}

// Stored data: a folder, an empty file, or every file at -m0.
bool ArchiveWriter::writeStoredFile(Pending& p) {
    // The header goes out first with size as the packed size; folders and empty files get the CRC
    // of no bytes and packed size 0.
    if (!writeHeader(p, p.entry.size, 0x30)) return false;
    if (p.entry.isDirectory || p.entry.size == 0) {
        p.crc = Crc32::checksumOf(nullptr, 0);
        return finishEntry(p, 0, 0x30);
    }
    if (!readFile(p.entry, &p.crc, &ArchiveWriter::storePiece)) return false;
    return finishEntry(p, p.entry.size, 0x30);
}

// Every file with the text model: a fresh model, or in a solid group the one the
// previous file left.
bool ArchiveWriter::writePpmFile(Pending& p) {
    // A fresh model for every non-solid file and for the first solid one; solidContinued marks the
    // header of each later solid file.
    const bool restart = !options.solid || ppm == nullptr;
    p.solidContinued = !restart;
    ppmOutput.clear();
    if (restart) ppm = std::make_unique<PpmEncoder>(ppmOutput);
    // Opened with packed size 0; finishEntry or storeFile rewrites it in place.
    if (!writeHeader(p, 0, static_cast<uint8_t>(0x30 + options.level))) return false;
    if (!ppm->beginBlock(restart, options.ppmOrder, static_cast<uint32_t>(options.ppmMegabytes),
                         -1)) {
        return fail("the text model cannot start");
    }
    uint32_t crc = 0;
    if (!readFile(p.entry, &crc, &ArchiveWriter::ppmPiece)) return false;
    p.crc = crc;
    if (!ppm->endFile()) return fail("the text model cannot code " + p.entry.sourcePath);
    packedBytes(ppmOutput.data(), ppmOutput.size());
    ppmOutput.clear();
    if (failed) return false;
    // Only non-solid files fall back to storing; a solid file keeps its packed form, as the next
    // file continues this model.
    if (!options.solid && p.packed >= p.entry.size) return storeFile(p);
    return finishEntry(p, p.packed, static_cast<uint8_t>(0x30 + options.level));
}

bool ArchiveWriter::startQueueHead() {
    // Stored entries at the head are written and popped until an encoded entry is reached, whose
    // header is opened once (headerWritten) and which stays at the head until fileDone.
    while (!failed && !queue.empty()) {
        Pending& head = queue.front();
        if (head.viaEncoder) {
            return head.headerWritten ||
                   writeHeader(head, 0, static_cast<uint8_t>(0x30 + options.level));
        }
        if (!writeStoredFile(head)) return false;
        queue.pop_front();
    }
    return !failed;
}

// Packed bytes of the file at the head of the queue. A non-solid file that does not
// shrink is stored: what goes out for it never passes its own size, so the stored bytes
// cover all of it.
void ArchiveWriter::packedBytes(const uint8_t* data, size_t size) {
    // The first packed bytes of a file open its header here, after any stored entries queued ahead
    // of it.
    if (!startQueueHead()) return;
    Pending& p = queue.front();
    size_t n = size;
    if (!options.solid) {
        // Bytes beyond the file's own size are counted but not written: with size 100, packed 90
        // and 20 new bytes, 10 are written and packed becomes 110, so fileDone stores the file.
        const uint64_t room = p.packed < p.entry.size ? p.entry.size - p.packed : 0;
        n = static_cast<size_t>(std::min<uint64_t>(n, room));
    }
    p.packed += size;
    put(data, n);
}

// The finished file is the head of the queue, its header already open from packedBytes or
// startQueueHead.
void ArchiveWriter::fileDone() {
    if (!startQueueHead()) return;
    Pending& p = queue.front();
    if (!options.solid && p.packed >= p.entry.size) {
        storeFile(p);
    } else {
        finishEntry(p, p.packed, static_cast<uint8_t>(0x30 + options.level));
    }
    queue.pop_front();
}

bool ArchiveWriter::writeEntry(const PackEntry& entry) {
    if (failed) return false;
    Pending p;
    p.entry = entry;
    // Folders, every entry at level 0, and empty files of a non-solid archive are stored; empty
    // files of a solid archive still go through an encoder.
    if (entry.isDirectory || options.level == 0 || (!options.solid && entry.size == 0)) {
        // With an encoder running, the stored entry waits in the queue behind files whose packed
        // data are still to come.
        if (lz) {  // after the files still being packed
            queue.push_back(p);
            return startQueueHead();
        }
        return writeStoredFile(p);
    }
    if (!lz) {
        p.viaEncoder = true;
        queue.push_back(p);
        // The text-model route finishes the file before returning, so the queue holds only this
        // entry and is cleared afterwards.
        const bool ok = writePpmFile(queue.front());
        queue.clear();
        return ok;
    }
    p.viaEncoder = true;
    // Asked before beginFile, so the flag is that of this file's place in the solid group.
    p.solidContinued = lz->continuesGroup();
    queue.push_back(p);
    // A deque keeps references to its other elements across push_back and pop_front, so earlier
    // entries may leave the queue meanwhile.
    Pending& mine = queue.back();  // valid until the encoder reports the file done
    lz->beginFile(entry.size);
    uint32_t crc = 0;
    if (!readFile(entry, &crc, &ArchiveWriter::encodePiece)) return false;
    mine.crc = crc;
    lz->endFile();
    return !failed;
}

bool ArchiveWriter::writeEnd() {
    // Flushes the encoder, whose last fileDone calls finish the remaining files; startQueueHead
    // then writes the stored entries queued behind them.
    if (lz) lz->finish();
    if (!startQueueHead()) return false;
    // The end block: type 0x7B, flags 0x4000, no body.
    std::vector<uint8_t> end = startHeader(0x7B, 0x4000);
    finishHeader(end);
    return put(end.data(), end.size());
}
