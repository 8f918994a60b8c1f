// Test-only archive walker.
#include "support/ppm_archive_walker.h"

#include <stdio.h>
#include <string.h>

namespace ppmtest {

namespace {
// Little-endian reads from a raw pointer; callers make sure the bytes lie within the data.
uint32_t le16(const uint8_t* p) { return p[0] | (p[1] << 8); }
uint32_t le32(const uint8_t* p) { return le16(p) | (le16(p + 2) << 16); }
}  // namespace

// A file that cannot be opened yields an empty vector, the same as an empty file.
std::vector<uint8_t> readTestFile(const std::string& path) {
    std::vector<uint8_t> data;
    FILE* f = fopen(path.c_str(), "rb");
    if (f == nullptr) return data;
    uint8_t buf[4096];
    size_t got;
    while ((got = fread(buf, 1, sizeof(buf), f)) > 0) data.insert(data.end(), buf, buf + got);
    fclose(f);
    return data;
}

bool walkArchive(const std::vector<uint8_t>& data, WalkedArchive& out) {
    static const uint8_t kMarker[7] = {'K', 'i', 'v', '!', 0x1A, 0x07, 0x00};
    if (data.size() < 7 || memcmp(data.data(), kMarker, 7) != 0) return false;
    size_t pos = 7;
    // Each block begins with seven header bytes: type at 2, flags at 3 and header size at 5; a
    // tail shorter than seven bytes ends the walk with success.
    while (pos + 7 <= data.size()) {
        const uint8_t* h = data.data() + pos;
        const uint32_t type = h[2];
        const uint32_t flags = le16(h + 3);
        const uint32_t size = le16(h + 5);
        if (size < 7 || pos + size > data.size()) return false;
        size_t next = pos + size;
        if (type == 0x73) {
            out.solid = (flags & 0x0008) != 0;
        } else if (type == 0x74) {
            // File headers need 32 bytes: packed size at 7, unpacked size at 11, CRC at 16,
            // version and method at 24 and 25, name size at 26, name at 32.
            if (size < 32) return false;
            WalkedFile f;
            const uint32_t packSize = le32(h + 7);
            f.unpackedSize = le32(h + 11);
            f.crc = le32(h + 16);
            f.unpackVersion = h[24];
            f.method = h[25];
            const uint32_t nameSize = le16(h + 26);
            if (32 + nameSize <= size)
                f.name.assign(reinterpret_cast<const char*>(h + 32), nameSize);
            f.solid = (flags & 0x0010) != 0;
            // Compared against the remaining bytes, so the sum cannot overflow; the packed data
            // follows the header.
            if (packSize > data.size() - next) return false;
            f.packed.assign(data.begin() + next, data.begin() + next + packSize);
            out.files.push_back(f);
            next += packSize;
        } else if (type == 0x7B) {
            // The end block stops the walk; anything after it is ignored.
            break;
        } else if (flags & 0x8000) {
            // Other blocks with flag 0x8000 carry a data size at 7, which is skipped along with
            // the header.
            if (size < 11) return false;
            next += le32(h + 7);
        }
        pos = next;
    }
    return true;
}

}  // namespace ppmtest
