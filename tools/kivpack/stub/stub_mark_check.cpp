/*
 * Decides whether an executable is a kivsfx stub by looking for the KIVSFX_STUB_MARK bytes at the
 * start of a marked block. For an ELF image, that block is the section named
 * KIVSFX_STUB_MARK_SECTION. Anything else is parsed as a PE image, where the block is the first
 * language of the RCDATA resource named KIVSFX. Every read goes through PeBytes bounds checks, so
 * a truncated or damaged file is reported as unmarked instead of being read past its end. On
 * failure, `error` says which kind of file was seen.
 */
#include "tools/kivpack/stub/stub_mark_check.h"

#include <string.h>

#include "app/stub_mark.h"
#include "tools/kivpack/stub/pe_image.h"

namespace {

// The standard Windows resource type number for RCDATA.
constexpr uint32_t kResourceRcData = 10;
// The mark's terminating NUL is not compared. Data longer than the mark still matches when it
// starts with the mark.
constexpr size_t kMarkSize = sizeof KIVSFX_STUB_MARK - 1;

bool isMark(const uint8_t* data, size_t size) {
    return size >= kMarkSize && memcmp(data, KIVSFX_STUB_MARK, kMarkSize) == 0;
}

bool peHasMark(const std::vector<uint8_t>& image, std::string& error) {
    PeImage pe(image);
    if (!pe.open(error)) {
        // PeImage reports a missing resource directory as "no resources"; for a stub, that means
        // the mark is absent.
        if (error == "no resources") error = "a Windows executable without the kivsfx mark";
        return false;
    }
    std::vector<PeImage::Entry> types, names;
    if (!pe.entries(0, types)) {
        error = "a Windows executable with damaged resources";
        return false;
    }
    for (const PeImage::Entry& type : types) {
        // Only the numbered RCDATA type is searched. `names` is refilled for each such type.
        if (!type.name.empty() || type.id != kResourceRcData || !type.isDirectory ||
            !pe.entries(type.offset, names)) {
            continue;
        }
        for (const PeImage::Entry& r : names) {
            PeBytes data(nullptr, 0);
            // PeImage::data reads only the first language under the resource.
            if (r.name == u"KIVSFX" && pe.data(r, data) && isMark(data.data, data.size)) {
                return true;
            }
        }
    }
    error = "a Windows executable without the kivsfx mark";
    return false;
}

// Little-endian ELF, 32 or 64 bits: the section named KIVSFX_STUB_MARK_SECTION.
bool elfHasMark(const std::vector<uint8_t>& image) {
    const PeBytes file(image.data(), image.size());
    // Reading bytes 4 and 5 is within bounds because checkStubMark only calls this for images of
    // at least 64 bytes. Byte 4 is the ELF class (1 for 32-bit, 2 for 64-bit) and byte 5 the data
    // encoding (1 for little-endian).
    const bool is64 = image[4] == 2;
    if ((image[4] != 1 && !is64) || image[5] != 1) return false;
    auto word = [&](size_t at, uint64_t& v) {  // an address-sized field
        uint32_t lo, hi = 0;
        if (!file.u32(at, lo) || (is64 && !file.u32(at + 4, hi))) return false;
        v = lo | static_cast<uint64_t>(hi) << 32;
        return true;
    };
    uint64_t sections;
    uint16_t entrySize, count, namesIndex;
    // In the ELF header, the section-table offset is at 0x20 or 0x28, followed at 0x2E or 0x3A by
    // the entry size, the section count and the index of the section-name table.
    const size_t fields = is64 ? 0x3A : 0x2E;
    if (!word(is64 ? 0x28 : 0x20, sections) || !file.u16(fields, entrySize) ||
        !file.u16(fields + 2, count) || !file.u16(fields + 4, namesIndex) ||
        sections > image.size() || namesIndex >= count) {
        return false;
    }
    // A section header's name, and its offset and size in the file.
    auto section = [&](uint16_t i, uint32_t& name, uint64_t& offset, uint64_t& size) {
        // A section header's name index is at 0. Its file offset is at 0x10 (0x18 for 64-bit) and
        // its size at 0x14 (0x20 for 64-bit), all checked to lie inside the image.
        const uint64_t at = sections + static_cast<uint64_t>(i) * entrySize;
        return at <= image.size() && file.u32(static_cast<size_t>(at), name) &&
               word(static_cast<size_t>(at) + (is64 ? 0x18 : 0x10), offset) &&
               word(static_cast<size_t>(at) + (is64 ? 0x20 : 0x14), size) &&
               offset <= image.size() && size <= image.size() - offset;
    };
    uint32_t unused;
    uint64_t names, namesSize;
    if (!section(namesIndex, unused, names, namesSize)) return false;
    const char* wanted = KIVSFX_STUB_MARK_SECTION;
    // Comparing the terminating NUL as well requires an exact name, so a longer name that merely
    // starts the same way does not match.
    const size_t wantedSize = strlen(wanted) + 1;
    for (uint16_t i = 0; i < count; i++) {
        uint32_t name;
        uint64_t offset, size;
        // Headers that cannot be read, and name indexes too close to the end of the name table,
        // are skipped rather than failing the whole check.
        if (!section(i, name, offset, size) || name >= namesSize || namesSize - name < wantedSize) {
            continue;
        }
        if (memcmp(image.data() + names + name, wanted, wantedSize) == 0 &&
            isMark(image.data() + offset, static_cast<size_t>(size))) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool checkStubMark(const std::vector<uint8_t>& image, std::string& error) {
    // 64 bytes is the size of a 64-bit ELF header. Shorter images, and images without the ELF
    // magic, are tried as PE.
    if (image.size() >= 64 && memcmp(image.data(),
                                     "\x7F"
                                     "ELF",
                                     4) == 0) {
        if (elfHasMark(image)) return true;
        error = "an ELF executable without the kivsfx mark";
        return false;
    }
    return peHasMark(image, error);
}
