// Test helper: a minimal walk over the block headers of an archive.
#include "tests/support/test_archive.h"

#include <fstream>
#include <iterator>

namespace {

// Reads size bytes little-endian. For example, bytes 0x34 0x12 give 0x1234.
uint32_t getAt(const std::vector<uint8_t>& d, size_t pos, int size) {
    uint32_t v = 0;
    for (int i = size - 1; i >= 0; i--) v = v << 8 | d[pos + i];
    return v;
}

}  // namespace

// ok is false only for a file shorter than the 7-byte marker, or one that does not start with it.
// A malformed later block just ends the walk, and the entries read so far are kept.
TestArchive readTestArchive(const std::string& path) {
    TestArchive archive;
    std::ifstream file(path, std::ios::binary);
    const std::vector<uint8_t> d((std::istreambuf_iterator<char>(file)),
                                 std::istreambuf_iterator<char>());
    static const uint8_t kMarker[7] = {'K', 'i', 'v', '!', 0x1A, 0x07, 0x00};
    if (d.size() < 7 || !std::equal(kMarker, kMarker + 7, d.begin())) return archive;
    size_t pos = 7;
    while (pos + 7 <= d.size()) {
        // Within each block header, the type is at offset 2, the flags at 3, and the header size
        // at 5.
        const uint8_t type = d[pos + 2];
        const uint16_t flags = static_cast<uint16_t>(getAt(d, pos + 3, 2));
        const uint16_t headSize = static_cast<uint16_t>(getAt(d, pos + 5, 2));
        // A header size under 7 would not move pos past its own fields, so the walk stops there.
        if (headSize < 7 || pos + headSize > d.size()) break;
        uint64_t dataSize = 0;
        if (type == 0x73) {
            archive.mainFlags = flags;
        } else if (type == 0x74 && headSize >= 32) {
            TestArchiveEntry e;
            e.flags = flags;
            e.packSize = getAt(d, pos + 7, 4);
            e.unpSize = getAt(d, pos + 11, 4);
            e.crc = getAt(d, pos + 16, 4);
            e.unpVer = d[pos + 24];
            e.method = d[pos + 25];
            const uint32_t nameSize = getAt(d, pos + 26, 2);
            size_t nameAt = pos + 32;
            // Flag 0x0100 adds the high 32 bits of both sizes after the fixed fields, which moves
            // the name 8 bytes on.
            if (flags & 0x0100) {
                e.packSize |= static_cast<uint64_t>(getAt(d, pos + 32, 4)) << 32;
                e.unpSize |= static_cast<uint64_t>(getAt(d, pos + 36, 4)) << 32;
                nameAt += 8;
            }
            // A name that would run past the header leaves the entry's name empty.
            if (nameAt + nameSize <= pos + headSize) {
                e.name.assign(d.begin() + nameAt, d.begin() + nameAt + nameSize);
            }
            dataSize = e.packSize;
            const size_t dataAt = pos + headSize;
            // An entry whose data runs past the end of the file is dropped, and the walk ends.
            if (dataAt + dataSize > d.size()) break;
            e.packed.assign(d.begin() + dataAt, d.begin() + dataAt + dataSize);
            archive.entries.push_back(std::move(e));
        } else if (type == 0x7B) {
            break;
        } else if (flags & 0x8000) {
            dataSize = getAt(d, pos + 7, 4);
        }
        pos += headSize + dataSize;
    }
    archive.ok = true;
    return archive;
}
