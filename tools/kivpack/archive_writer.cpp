/*
 * Writes an archive in a fixed binary layout. The layout is a 7-byte marker and a main header,
 * then an optional comment sub-header followed by the raw comment bytes, one header plus the
 * stored file bytes for each entry, and an end header. Each header is built in a byte vector by
 * StartHeader, gets little-endian fields appended, and is closed by FinishHeader, which writes its
 * size and checksum into the leading bytes. Calls go writeStart, then writeEntry per entry, then
 * writeEnd. firstFile, kept across writeEntry calls, decides which files carry the solid flag.
 * File bytes are written as read, so both size fields of a header hold the same value.
 */
#include "tools/kivpack/archive_writer.h"

#include <string.h>

#include "base/crc32.h"
#include "base/os.h"
#include "base/time_record.h"

namespace {

constexpr uint8_t kMarker[7] = {0x4B, 0x69, 0x76, 0x21, 0x1A, 0x07, 0x00};
constexpr uint8_t kHostWin32 = 2;

// Little-endian: Put4 of 0x12345678 appends 78 56 34 12.
void Put2(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
void Put4(std::vector<uint8_t>& b, uint32_t v) {
    Put2(b, v & 0xFFFF);
    Put2(b, v >> 16);
}

// Fills in HEAD_SIZE and HEAD_CRC of a header whose 7 common bytes lead `b`.
void FinishHeader(std::vector<uint8_t>& b) {
    // The size covers the whole header, so this must run after every field is appended. The
    // checksum is taken after the size is stored because it spans the size bytes too.
    b[5] = static_cast<uint8_t>(b.size());
    b[6] = static_cast<uint8_t>(b.size() >> 8);
    const uint16_t crc = HeaderChecksum(b.data(), b.size());
    b[0] = static_cast<uint8_t>(crc);
    b[1] = static_cast<uint8_t>(crc >> 8);
}

// Seven common bytes: two checksum placeholders, the type, two flag bytes, two size placeholders.
std::vector<uint8_t> StartHeader(uint8_t type, uint16_t flags) {
    std::vector<uint8_t> b = {0, 0, type};
    Put2(b, flags);
    Put2(b, 0);
    return b;
}

// The lead byte picks the sequence length, and each following byte adds its low six bits; "é" (C3
// A9) gives (0x03 << 6) | 0x29 = 0xE9. Input is not validated.
std::u16string Utf16FromUtf8(const std::string& s) {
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
        // A sequence cut short by the string's end uses what bytes exist; i still advances by n,
        // so the loop ends.
        for (int k = 1; k < n && i + static_cast<size_t>(k) < s.size(); k++) {
            cp = (cp << 6) | (static_cast<uint8_t>(s[i + static_cast<size_t>(k)]) & 0x3F);
        }
        i += static_cast<size_t>(n);
        // Code points above 0xFFFF become a surrogate pair: U+1F600 gives D83D DE00.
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

// Control characters below 32 also count as non-ASCII and force the Unicode name form.
bool IsAscii(const std::string& s) {
    for (char c : s) {
        if (static_cast<uint8_t>(c) < 32 || static_cast<uint8_t>(c) > 127) return false;
    }
    return true;
}

// The single-byte name in the OEM code page; characters it lacks become '?'.
std::string OemName(const std::u16string& wide) {
    std::string out;
    for (char16_t u : wide) {
        char buf[8];
        // Units are converted one at a time; any result other than exactly one byte becomes '?'.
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

uint16_t HeaderChecksum(const uint8_t* header, size_t size) {
    // CRC of everything after the two checksum bytes, keeping only its low 16 bits.
    return static_cast<uint16_t>(Crc32::Of(header + 2, size - 2));
}

std::vector<uint8_t> EncodeWideName(const std::u16string& name) {
    // The most frequent high byte among the units above 0xFF makes mode 1 pay.
    unsigned counts[256] = {};
    for (char16_t u : name) {
        if (u > 0xFF) counts[u >> 8]++;
    }
    uint8_t high = 0;
    // Ties keep the lower high byte; the search starts at 1 because counts[0] is never
    // incremented.
    for (int h = 1; h < 256; h++) {
        if (counts[h] > counts[high]) high = static_cast<uint8_t>(h);
    }
    // Output is the chosen high byte, then a flag byte before each group of four units holding two
    // mode bits per unit from the top. Mode 0 stores the low byte, mode 1 the low byte with the
    // high byte implied, mode 2 the low then the high byte. Example: "aЖ" (Ж U+0416) gives 04,
    // 0x10, 'a', 0x16.
    std::vector<uint8_t> out = {high};
    size_t flagPos = 0;
    int flagBits = 0;
    for (char16_t u : name) {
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

bool ArchiveWriter::put(const std::vector<uint8_t>& bytes) {
    if (bytes.empty()) return true;  // fwrite may not be given the null data of an empty vector
    if (fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size()) {
        errorText = "cannot write the archive";
        return false;
    }
    return true;
}

bool ArchiveWriter::writeStart() {
    if (fwrite(kMarker, 1, sizeof kMarker, out) != sizeof kMarker) {
        errorText = "cannot write the archive";
        return false;
    }
    // Main header: flag 0x0008 in a solid archive, then six zero bytes.
    std::vector<uint8_t> main = StartHeader(0x73, options.solid ? 0x0008 : 0);
    Put2(main, 0);
    Put4(main, 0);
    FinishHeader(main);
    if (!put(main)) return false;
    if (!options.hasComment) return true;

    const std::vector<uint8_t>& text = options.comment;
    // The comment is stored as is, so both size fields hold its length, and the raw text follows
    // its header directly.
    std::vector<uint8_t> sub = StartHeader(0x7A, 0x8000);
    Put4(sub, static_cast<uint32_t>(text.size()));  // packed size
    Put4(sub, static_cast<uint32_t>(text.size()));  // unpacked size
    sub.push_back(kHostWin32);
    Put4(sub, Crc32::Of(text.data(), text.size()));
    Put4(sub, 0);  // time
    sub.push_back(29);
    sub.push_back(0x30);
    Put2(sub, 3);
    Put4(sub, 0);  // plain single-byte text
    sub.insert(sub.end(), {'C', 'M', 'T'});
    FinishHeader(sub);
    return put(sub) && put(text);
}

bool ArchiveWriter::writeEntry(const PackEntry& entry) {
    std::vector<uint8_t> data;
    if (!entry.isDirectory) {
        FILE* in = fopen(entry.sourcePath.c_str(), "rb");
        if (in == nullptr) {
            errorText = "cannot read " + entry.sourcePath;
            return false;
        }
        data.resize(entry.size);
        // The size is read exactly; a short read means the file shrank, and an extra byte from
        // fgetc means it grew.
        const size_t got = entry.size ? fread(data.data(), 1, data.size(), in) : 0;
        const bool more = fgetc(in) != EOF;
        fclose(in);
        if (got != data.size() || more) {
            errorText = "cannot read " + entry.sourcePath + " (it changed while packing)";
            return false;
        }
    }
    const uint64_t size = data.size();
    // Sizes beyond 32 bits set 0x0100 and append the high halves after the attributes.
    const bool large = size > 0xFFFFFFFFULL;
    const std::u16string wide = Utf16FromUtf8(entry.archivedName);
    const bool unicode = !IsAscii(entry.archivedName);

    uint16_t flags = 0x8000 | 0x1000;
    if (entry.isDirectory) flags |= 0x00E0;
    if (large) flags |= 0x0100;
    if (unicode) flags |= 0x0200;
    // Only files after the first file get 0x0010 in a solid archive; directories neither get it
    // nor clear firstFile.
    if (options.solid && !firstFile && !entry.isDirectory) flags |= 0x0010;

    TimeRecord time;
    time.SetFromSystemTime(entry.modified);
    // Windows attribute bits: directory 0x10, archive 0x20, read-only 0x01.
    uint32_t attributes = entry.isDirectory ? 0x10 : 0x20;
    if (entry.readOnly) attributes |= 0x01;

    std::vector<uint8_t> name;
    // A Unicode name is the OEM single-byte form, a zero byte, then the encoded wide form; the
    // name-size field counts all of it.
    const std::string narrow = unicode ? OemName(wide) : entry.archivedName;
    name.assign(narrow.begin(), narrow.end());
    if (unicode) {
        name.push_back(0);
        const std::vector<uint8_t> encoded = EncodeWideName(wide);
        name.insert(name.end(), encoded.begin(), encoded.end());
    }

    std::vector<uint8_t> h = StartHeader(0x74, flags);
    Put4(h, static_cast<uint32_t>(size));
    Put4(h, static_cast<uint32_t>(size));
    h.push_back(kHostWin32);
    Put4(h, Crc32::Of(data.data(), data.size()));
    Put4(h, time.ToDosTime());
    h.push_back(29);
    h.push_back(0x30);
    Put2(h, static_cast<uint32_t>(name.size()));
    Put4(h, attributes);
    if (large) {
        Put4(h, static_cast<uint32_t>(size >> 32));
        Put4(h, static_cast<uint32_t>(size >> 32));
    }
    h.insert(h.end(), name.begin(), name.end());
    // Extended times: the modification time with its odd second and 100-ns fraction.
    const uint32_t mode = 8 | ((time.second & 1) ? 4 : 0) | 3;
    Put2(h, mode << 12);
    const uint32_t fraction = static_cast<uint32_t>(time.fraction);
    h.push_back(static_cast<uint8_t>(fraction));
    h.push_back(static_cast<uint8_t>(fraction >> 8));
    h.push_back(static_cast<uint8_t>(fraction >> 16));
    // FinishHeader stores only 16 bits of size, so a longer header, in practice from a long name,
    // is refused here.
    if (h.size() > 0xFFFF) {
        errorText = "name too long: " + entry.archivedName;
        return false;
    }
    FinishHeader(h);
    if (!entry.isDirectory) firstFile = false;
    return put(h) && put(data);
}

// The end header has flag 0x4000 and no fields beyond the common seven bytes.
bool ArchiveWriter::writeEnd() {
    std::vector<uint8_t> end = StartHeader(0x7B, 0x4000);
    FinishHeader(end);
    return put(end);
}
