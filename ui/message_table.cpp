// Loading the messages block and looking texts up in it.
#include "ui/message_table.h"

#include <string.h>

#include "archive/disk_file.h"
#include "base/charset.h"
#include "base/crc32.h"
#include "base/memory.h"
#include "base/paths.h"
#include "base/strings.h"
#include "base/ui_text.h"

namespace {

// The search reads overlapping chunks, so that a marker across a chunk border is found
// whole in the next one: the block's marker must start at 16 * (8192 - 16) or earlier.
constexpr int32_t kChunkSize = 8192;
constexpr int kChunkCount = 16;
constexpr int32_t kOverlap = 16;
constexpr int32_t kBlockSize = 65536;
static_assert(kChunkSize <= kBlockSize, "the search reads its chunks into the block's buffer");

// Both markers are kept complemented: the search runs over the installer's own file, and
// must not find them in its own code ("***messages**" and "Kiv!" 1A 07).
constexpr uint8_t kMessagesMarker[] = {0xD5, 0xD5, 0xD5, 0x92, 0x9A, 0x8C, 0x8C,
                                       0x9E, 0x98, 0x9A, 0x8C, 0xD5, 0xD5};
constexpr uint8_t kArchiveMarker[] = {0xB4, 0x96, 0x89, 0xDE, 0xE5, 0xF8};
static_assert(sizeof kMessagesMarker <= kOverlap && sizeof kArchiveMarker <= kOverlap,
              "both markers fit in the bytes tested at each position");

bool isMarkerAt(const char* at, const uint8_t* complement, size_t size) {
    for (size_t i = 0; i < size; i++) {
        if ((static_cast<uint8_t>(at[i]) ^ 0xFF) != complement[i]) return false;
    }
    return true;
}

constexpr char kLineSeparator = '\f';  // what raw CR and LF become
constexpr int kKeyDigits = 8;
constexpr int32_t kEntryHead = kKeyDigits + 2;  // key, '=', opening quotation mark
constexpr size_t kLastLineLimit = 255;          // a last line has no separator to stop at

MessageTable gMessages;

// Where the name part of a path begins, or null when it has no separator.
const char* AfterLastSeparator(const char* path) {
    const char* after = nullptr;
    for (const char* p = path; *p; p = NextChar(p)) {
        if (IsPathSeparator(*p)) after = p + 1;
    }
    return after;
}

// The file to read: the name itself when it has a path, else that name in the folder of
// the running executable.
bool executablePath(const char* name, char* out) {
    const size_t length = strlen(name);
    if (AfterLastSeparator(name) != nullptr) {
        if (length >= static_cast<size_t>(kNameSize)) return false;
        memcpy(out, name, length + 1);
        return true;
    }
    if (!os::ModuleFileName(out, kNameSize)) return false;
    const char* namePart = AfterLastSeparator(out);
    if (namePart == nullptr) return false;
    const size_t at = static_cast<size_t>(namePart - out);
    if (length >= static_cast<size_t>(kNameSize) - at) return false;
    memcpy(out + at, name, length + 1);
    return true;
}

// The file position of the messages marker, or -1 when the search area ends, the file
// ends or the archive's marker comes first.
int64_t findBlock(DiskFile& file, char* chunk) {
    for (int c = 0; c < kChunkCount; c++) {
        const int64_t chunkPos = file.tell();
        const int32_t n = file.read(chunk, kChunkSize);
        if (chunkPos < 0 || n < kOverlap) return -1;
        for (int32_t i = 0; i <= n - kOverlap; i++) {
            if (isMarkerAt(chunk + i, kMessagesMarker, sizeof kMessagesMarker)) return chunkPos + i;
            if (isMarkerAt(chunk + i, kArchiveMarker, sizeof kArchiveMarker)) return -1;
        }
        // A short read is the file's end: the next chunk would only repeat the overlap.
        if (n < kChunkSize) return -1;
        if (!file.seek(chunkPos + n - kOverlap, os::SeekOrigin::Begin)) return -1;
    }
    return -1;
}

// Resolves the escapes in place up to the terminator and turns raw line breaks into the
// line separator; returns the new length. An escaped line break stays part of its line.
int32_t unescapeText(char* text) {
    const char* in = text;
    char* out = text;
    while (*in != 0) {
        if (in[0] == '\\') {
            const char* escapes = "nrt\"\\";
            const char* values = "\n\r\t\"\\";
            const char* e = in[1] != 0 ? strchr(escapes, in[1]) : nullptr;
            if (e != nullptr) {
                *out++ = values[e - escapes];
                in += 2;
                continue;
            }
        }
        const char c = *in++;
        *out++ = (c == '\r' || c == '\n') ? kLineSeparator : c;
    }
    *out = 0;
    return static_cast<int32_t>(out - text);
}

// The longest part of text[0, length) of at most `limit` bytes that ends between
// characters.
size_t cutLength(const char* text, size_t length, size_t limit) {
    if (length <= limit) return length;
    size_t pos = 0;
    while (pos < limit) {
        const size_t step = (IsLeadByte(text[pos]) && pos + 1 < length) ? 2 : 1;
        if (step > limit - pos) break;
        pos += step;
    }
    return pos;
}

// The replacement's first byte in the entry line of `key`, or null.
const char* FindEntry(const char* block, int32_t length, const char* key) {
    const char* p = block;
    const char* const end = block + length;
    while (p < end) {
        if (end - p >= kEntryHead && memcmp(p, key, kKeyDigits) == 0 && p[kKeyDigits] == '=' &&
            p[kKeyDigits + 1] == '"') {
            return p + kEntryHead;
        }
        p = static_cast<const char*>(memchr(p, kLineSeparator, static_cast<size_t>(end - p)));
        if (p == nullptr) return nullptr;
        while (p < end && *p == kLineSeparator) p++;
    }
    return nullptr;
}

}  // namespace

MessageTable::~MessageTable() { clear(); }

void MessageTable::clear() {
    MemFree(blockText);
    blockText = nullptr;
    blockLength = 0;
}

bool MessageTable::load(const char* executableName) {
    clear();
    char path[kNameSize];
    if (!executablePath(executableName, path)) return false;
    DiskFile file;
    file.reportErrors = false;
    if (!file.open(path, nullptr)) return false;
    // One more byte than the block's limit for the terminator; the search reads its chunks
    // into the same buffer.
    char* buffer = static_cast<char*>(MemAlloc(kBlockSize + 1));
    if (buffer == nullptr) return false;
    const int64_t start = findBlock(file, buffer);
    int32_t n = -1;
    if (start >= 0 && file.seek(start, os::SeekOrigin::Begin)) n = file.read(buffer, kBlockSize);
    file.close();
    if (n <= 0) {
        MemFree(buffer);
        return false;
    }
    buffer[n] = 0;
    blockLength = unescapeText(buffer);
    blockText = buffer;
    return true;
}

void MessageTable::decideDirection(bool hasRtlDialogResource) {
    if (hasRtlDialogResource) {
        rightToLeft = true;
        return;
    }
    char text[kNameSize];
    lookup(text, sizeof text, "LTR", "LTR", TextKind::Dialog);
    rightToLeft = CompareExact(text, "RTL") == 0;
}

void MessageTable::lookup(char* dest, int capacity, const char* source, const char* extra,
                          TextKind kind) const {
    if (capacity <= 0) return;
    const size_t limit = static_cast<size_t>(capacity) - 1;
    const char* replacement = nullptr;
    if (blockText != nullptr) {
        char key[kKeyDigits + 1];
        textKey(key, kind == TextKind::String ? 's' : '$', extra, source);
        replacement = FindEntry(blockText, blockLength, key);
    }
    // The line up to and including its separator, then cut at its last quotation mark: a
    // line without a closing one gives its whole rest. Built aside: dest may be the source.
    char found[kNameSize];
    if (replacement != nullptr) {
        const char* const end = blockText + blockLength;
        const size_t rest = static_cast<size_t>(end - replacement);
        const char* separator = static_cast<const char*>(memchr(replacement, kLineSeparator, rest));
        size_t n = separator != nullptr ? static_cast<size_t>(separator - replacement) + 1
                                        : (rest < kLastLineLimit ? rest : kLastLineLimit);
        n = cutLength(replacement, n, limit < sizeof found - 1 ? limit : sizeof found - 1);
        memcpy(found, replacement, n);
        for (size_t i = n; i > 0; i--) {
            if (found[i - 1] == '"') {
                n = i - 1;
                break;
            }
        }
        found[n] = 0;
        // A text that is formatted keeps its own when the translation would read other
        // arguments than the code passes.
        if (kind == TextKind::String && !SameFormatDirectives(source, found)) replacement = nullptr;
    }
    const char* text = replacement != nullptr ? found : source;
    const size_t n = cutLength(text, strlen(text), limit);
    memmove(dest, text, n);
    dest[n] = 0;
}

void textKey(char out[9], char prefix, const char* extra, const char* source) {
    uint32_t crc = Crc32::Update(0xFFFFFFFF, &prefix, 1);
    if (extra != nullptr) crc = Crc32::Update(crc, extra, strlen(extra));
    crc = ~Crc32::Update(crc, source, strlen(source));
    const char* digits = "0123456789abcdef";
    for (int i = kKeyDigits - 1; i >= 0; i--) {
        out[i] = digits[crc & 15];
        crc >>= 4;
    }
    out[kKeyDigits] = 0;
}

MessageTable& installedMessages() { return gMessages; }

void lookupStringText(char* text, int capacity) {
    installedMessages().lookup(text, capacity, text, nullptr, TextKind::String);
}

void installMessageTable(const char* programPath, bool hasRtlDialogResource) {
    installedMessages().load(programPath);
    installedMessages().decideDirection(hasRtlDialogResource);
    setTextLookup(lookupStringText);
}
