// Reading a 32- or 64-bit PE image: bounded little-endian reads, the section table, and
// the resource directory.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

constexpr uint32_t kResourceDataDirectory = 2;

// Little-endian reads that fail instead of leaving the buffer.
class PeBytes {
public:
    PeBytes(const uint8_t* bytes, size_t count) : data(bytes), size(count) {}
    bool u16(size_t at, uint16_t& v) const {
        if (at > size || size - at < 2) return false;
        v = static_cast<uint16_t>(data[at] | data[at + 1] << 8);
        return true;
    }
    bool u32(size_t at, uint32_t& v) const {
        uint16_t lo, hi;
        if (!u16(at, lo) || !u16(at + 2, hi)) return false;
        v = lo | static_cast<uint32_t>(hi) << 16;
        return true;
    }
    // A zero-terminated UTF-16 text; `at` moves past its terminator.
    bool text(size_t& at, std::u16string& out) const {
        out.clear();
        for (;;) {
            uint16_t c;
            if (!u16(at, c)) return false;
            at += 2;
            if (c == 0) return true;
            out.push_back(static_cast<char16_t>(c));
        }
    }
    // A name or a number, as dialog templates store their menu, class and title fields:
    // 0 for none, FFFF followed by a number, or a text.
    bool textOrNumber(size_t& at, std::u16string& out, uint16_t& number) const {
        out.clear();
        number = 0;
        uint16_t first;
        if (!u16(at, first)) return false;
        if (first == 0) {
            at += 2;
            return true;
        }
        if (first == 0xFFFF) {
            at += 4;
            return u16(at - 2, number);
        }
        return text(at, out);
    }

    const uint8_t* data;
    size_t size;
};

class PeImage {
public:
    explicit PeImage(const std::vector<uint8_t>& image) : file(image.data(), image.size()) {}

    // Finds the section table and the resource directory.
    bool open(std::string& error) {
        uint16_t mz = 0;
        uint32_t pe = 0, signature = 0;
        if (!file.u16(0, mz) || mz != 0x5A4D || !file.u32(0x3C, pe) || !file.u32(pe, signature) ||
            signature != 0x4550) {
            error = "not a Windows executable";
            return false;
        }
        uint16_t optionalSize, magic;
        if (!file.u16(pe + 6, sectionCount) || !file.u16(pe + 20, optionalSize) ||
            !file.u16(pe + 24, magic) || (magic != 0x10B && magic != 0x20B)) {
            error = "damaged executable headers";
            return false;
        }
        const size_t optional = pe + 24;
        const size_t directories = optional + (magic == 0x10B ? 96 : 112);
        uint32_t directoryCount, resourceRva = 0;
        if (!file.u32(directories - 4, directoryCount)) {
            error = "damaged executable headers";
            return false;
        }
        sections = optional + optionalSize;
        if (directoryCount <= kResourceDataDirectory ||
            !file.u32(directories + 8 * kResourceDataDirectory, resourceRva) || resourceRva == 0 ||
            !fileOffset(resourceRva, 16, resources)) {
            error = "no resources";
            return false;
        }
        return true;
    }

    // The file offset of `size` bytes at a virtual address, inside one section's data.
    bool fileOffset(uint32_t rva, uint32_t size, size_t& out) const {
        for (uint16_t i = 0; i < sectionCount; i++) {
            const size_t s = sections + 40 * static_cast<size_t>(i);
            uint32_t address, rawSize, rawPointer;
            if (!file.u32(s + 12, address) || !file.u32(s + 16, rawSize) ||
                !file.u32(s + 20, rawPointer)) {
                return false;
            }
            if (rva < address || rva - address >= rawSize) continue;
            const uint32_t inside = rva - address;
            if (size > rawSize - inside || rawPointer > file.size ||
                file.size - rawPointer < static_cast<size_t>(inside) + size) {
                return false;
            }
            out = rawPointer + inside;
            return true;
        }
        return false;
    }

    struct Entry {
        uint32_t id = 0;      // when unnamed
        std::u16string name;  // when named
        uint32_t offset = 0;  // of the subdirectory or the data entry, from the directory's start
        bool isDirectory = false;
    };

    // The entries of a resource directory at `offset` from the start of the resources.
    bool entries(uint32_t offset, std::vector<Entry>& out) const {
        out.clear();
        uint16_t named, numbered;
        const size_t at = resources + offset;
        if (!file.u16(at + 12, named) || !file.u16(at + 14, numbered)) return false;
        for (uint32_t i = 0; i < static_cast<uint32_t>(named) + numbered; i++) {
            uint32_t name, target;
            if (!file.u32(at + 16 + 8 * i, name) || !file.u32(at + 20 + 8 * i, target)) {
                return false;
            }
            Entry e;
            if (name & 0x80000000) {
                size_t nameAt = resources + (name & 0x7FFFFFFF);
                uint16_t length;
                if (!file.u16(nameAt, length)) return false;
                for (uint16_t k = 0; k < length; k++) {
                    uint16_t c;
                    if (!file.u16(nameAt + 2 + 2 * static_cast<size_t>(k), c)) return false;
                    e.name.push_back(static_cast<char16_t>(c));
                }
            } else {
                e.id = name;
            }
            e.isDirectory = (target & 0x80000000) != 0;
            e.offset = target & 0x7FFFFFFF;
            out.push_back(e);
        }
        return true;
    }

    // The data of the first language of the resource whose language directory is `entry`.
    bool data(const Entry& entry, PeBytes& out) const {
        std::vector<Entry> languages;
        if (!entry.isDirectory || !entries(entry.offset, languages) || languages.empty() ||
            languages[0].isDirectory) {
            return false;
        }
        uint32_t rva, size;
        size_t at;
        if (!file.u32(resources + languages[0].offset, rva) ||
            !file.u32(resources + languages[0].offset + 4, size) || !fileOffset(rva, size, at)) {
            return false;
        }
        out = PeBytes(file.data + at, size);
        return true;
    }

    PeBytes file;
    uint16_t sectionCount = 0;
    size_t sections = 0;
    size_t resources = 0;
};
