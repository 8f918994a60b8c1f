// Reading the entries and the comment of an archive for the listing.
#include "tools/kivpack/inspect/archive_listing.h"

#include <algorithm>

#include "archive/archive_comment.h"
#include "archive/archive_reader.h"
#include "base/charset.h"
#include "base/strings.h"
#include "tools/kivpack/support/code_page_text.h"

// A nonzero first UTF-16 unit means a wide name is stored, and that name is used; otherwise the
// byte name is converted from the OEM code page, not from the ANSI one the listing was built with.
std::string displayName(const FileHeader& header, uint32_t oemCodePage) {
    if (header.wideName[0] != 0) return utf8FromUtf16(header.wideName);
    return utf8FromCodePage(oemCodePage, header.name);
}

// Copies the archive-wide flags once the archive is accepted, then reads headers until
// readNextHeader returns 0 or the end header comes. A CMT sub-block becomes the comment, each file
// header becomes an entry, and every other block is skipped. Listed is returned even when the walk
// stopped early, so the entries read up to that point are still shown.
ArchiveListing::Outcome ArchiveListing::read(const char* archiveName) {
    ArchiveReader archive;
    if (!archive.openOrReport(archiveName, nullptr)) return Outcome::CannotOpen;
    if (!archive.isArchive(true)) return Outcome::NotAnArchive;
    sfxOffset = archive.sfxOffset;
    solid = archive.solid;
    hasComment = archive.hasComment;
    const uint32_t oemCodePage = oemCodePageFor(codePage);
    while (archive.readNextHeader() != 0 && archive.currentHeaderType != kEndHeader) {
        if (archive.currentHeaderType == kSubBlockHeader &&
            CompareExact(archive.subHeader.name, "CMT") == 0) {
            GrowArray<uint8_t> data;
            // A comment block whose data cannot be read is skipped, and the walk goes on.
            if (!readSubData(archive, data)) continue;
            const std::string bytes(data.Data(), data.Data() + data.Count());
            if (archive.subHeader.attributes & 0x0001) {  // stored as UTF-16
                // The text takes bytes / 2 units, so an odd last byte is dropped; it is then cut
                // at the first NUL unit.
                std::u16string wide(bytes.size() / 2, u'\0');
                WideFromLE16(data.Data(), &wide[0], static_cast<int>(wide.size()));
                wide.resize(std::find(wide.begin(), wide.end(), u'\0') - wide.begin());
                comment = utf8FromUtf16(wide);
            } else {
                comment = utf8FromCodePage(codePage, bytes);
            }
            continue;
        }
        if (archive.currentHeaderType != kFileHeader) continue;
        archive.convertAttributes();
        const FileHeader& h = archive.fileHeader;
        ListedEntry e;
        e.name = displayName(h, oemCodePage);
        e.size = h.unpSize;
        e.packed = h.packSize;
        e.modified = h.modified;
        e.attributes = h.attributes;
        // Method bytes 0x30 to 0x35 become 0 to 5, so 0x33 gives 3; any other byte gives -1.
        e.method = h.method >= 0x30 && h.method <= 0x35 ? h.method - 0x30 : -1;
        e.crc = h.fileCrc;
        e.directory = archive.isDirectory();
        entries.push_back(e);
    }
    return Outcome::Listed;
}

ListTotals ArchiveListing::totals() const {
    ListTotals t;
    for (const ListedEntry& e : entries) {
        if (e.directory) {
            t.folders++;
        } else {
            t.files++;
        }
        t.size += e.size;
        t.packed += e.packed;
    }
    return t;
}
