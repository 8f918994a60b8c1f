/*
 * Appends archive bytes to one string in call order. Each block method builds a body, wraps it
 * with makeHeader and, for files and sub-blocks, appends the data unchanged. No order or value is
 * checked, so callers can build damaged archives. writeTo dumps the result.
 */
#include "support/archive_builder.h"

#include <stdio.h>

#include "base/crc32.h"
#include "pack/little_endian.h"
#include "tools/kivpack/create/archive_writer.h"

// Exposes encodeWideName to tests.
std::vector<uint8_t> encodeNameForTest(const std::u16string& name) { return encodeWideName(name); }

// The header is a 16-bit checksum, then type, flags and total size (body + 7). The checksum is the
// low half of the CRC32 of everything after itself; XOR with 0x5555 always breaks it.
std::vector<uint8_t> makeHeader(uint8_t type, uint16_t flags, const std::vector<uint8_t>& body,
                                bool badChecksum) {
    std::vector<uint8_t> h = {0, 0, type};
    putLe16(h, flags);
    putLe16(h, static_cast<uint32_t>(body.size() + 7));
    h.insert(h.end(), body.begin(), body.end());
    uint16_t crc = static_cast<uint16_t>(Crc32::checksumOf(h.data() + 2, h.size() - 2));
    if (badChecksum) crc ^= 0x5555;
    h[0] = static_cast<uint8_t>(crc);
    h[1] = static_cast<uint8_t>(crc >> 8);
    return h;
}

ArchiveBuilder& ArchiveBuilder::prefix(const std::string& bytes) {
    out += bytes;
    return *this;
}

ArchiveBuilder& ArchiveBuilder::marker() {
    // The length is given because the marker holds a zero byte.
    out += std::string("Kiv!\x1a\x07\x00", 7);
    return *this;
}

ArchiveBuilder& ArchiveBuilder::mainHeader(uint16_t flags, bool badChecksum) {
    // Six zero body bytes, so 13 bytes in all.
    return raw(makeHeader(0x73, flags, std::vector<uint8_t>(6, 0), badChecksum));
}

ArchiveBuilder& ArchiveBuilder::file(const FileSpec& s) {
    std::vector<uint8_t> name(s.name.begin(), s.name.end());
    // 0x8000 is always set; extraFlags can add 0x0100 for the high size words below.
    uint16_t flags = 0x8000 | s.extraFlags;
    // A wide or raw encoded name follows a zero byte after the plain name under flag 0x0200;
    // setting both appends both.
    if (!s.wideName.empty()) {
        flags |= 0x0200;
        name.push_back(0);
        const std::vector<uint8_t> enc = encodeWideName(s.wideName);
        name.insert(name.end(), enc.begin(), enc.end());
    }
    if (!s.rawEncodedName.empty()) {
        flags |= 0x0200;
        name.push_back(0);
        name.insert(name.end(), s.rawEncodedName.begin(), s.rawEncodedName.end());
    }
    if (s.directory) flags |= 0x00E0;
    if (!s.extTime.empty()) flags |= 0x1000;
    // An override of -1 means the data size, so sizes can be made to disagree with the stored
    // data.
    const uint64_t unp =
        s.unpSizeOverride >= 0 ? static_cast<uint64_t>(s.unpSizeOverride) : s.data.size();
    const uint64_t pack =
        s.packSizeOverride >= 0 ? static_cast<uint64_t>(s.packSizeOverride) : s.data.size();
    uint32_t crc = Crc32::checksumOf(s.data.data(), s.data.size());
    if (s.badCrc) crc ^= 1;
    std::vector<uint8_t> body;
    putLe32(body, static_cast<uint32_t>(pack));
    putLe32(body, static_cast<uint32_t>(unp));
    body.push_back(s.hostOs);
    putLe32(body, crc);
    putLe32(body, s.dosTime);
    body.push_back(s.unpVer);
    body.push_back(s.method);
    putLe16(body, static_cast<uint32_t>(name.size()));
    putLe32(body, s.directory ? (s.attributes | 0x10) : s.attributes);
    // Without 0x0100 in extraFlags, sizes are cut to their low 32 bits.
    if (flags & 0x0100) {
        putLe32(body, static_cast<uint32_t>(pack >> 32));
        putLe32(body, static_cast<uint32_t>(unp >> 32));
    }
    body.insert(body.end(), name.begin(), name.end());
    body.insert(body.end(), s.extTime.begin(), s.extTime.end());
    raw(makeHeader(0x74, flags, body, s.badChecksum));
    out += s.data;
    return *this;
}

ArchiveBuilder& ArchiveBuilder::file(const std::string& name, const std::string& data) {
    FileSpec s;
    s.name = name;
    s.data = data;
    return file(s);
}

ArchiveBuilder& ArchiveBuilder::directory(const std::string& name) {
    FileSpec s;
    s.name = name;
    s.directory = true;
    s.attributes = 0x10;
    return file(s);
}

// Host, version and method take FileSpec's defaults, with time zero; both sizes equal the data
// size.
ArchiveBuilder& ArchiveBuilder::subBlock(const std::string& name, const std::string& data,
                                         uint32_t attributes, bool badCrc, bool badChecksum) {
    std::vector<uint8_t> body;
    putLe32(body, static_cast<uint32_t>(data.size()));
    putLe32(body, static_cast<uint32_t>(data.size()));
    body.push_back(2);
    uint32_t crc = Crc32::checksumOf(data.data(), data.size());
    if (badCrc) crc ^= 1;
    putLe32(body, crc);
    putLe32(body, 0);
    body.push_back(29);
    body.push_back(0x30);
    putLe16(body, static_cast<uint32_t>(name.size()));
    putLe32(body, attributes);
    body.insert(body.end(), name.begin(), name.end());
    raw(makeHeader(0x7A, 0x8000, body, badChecksum));
    out += data;
    return *this;
}

// Default flags 0x4000 from the declaration; empty body.
ArchiveBuilder& ArchiveBuilder::end(uint16_t flags) { return raw(makeHeader(0x7B, flags, {})); }

ArchiveBuilder& ArchiveBuilder::raw(const std::vector<uint8_t>& bytes) {
    out.append(bytes.begin(), bytes.end());
    return *this;
}

// Fails if opening, the full write or closing fails; the file is closed even after a short write.
bool ArchiveBuilder::writeTo(const std::string& path) const {
    FILE* f = fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = fwrite(out.data(), 1, out.size(), f) == out.size();
    return fclose(f) == 0 && ok;
}
