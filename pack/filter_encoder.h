// Encoder side of the method-29 filters: the bytecode of the
// standard programs, the forward (encoder) transforms whose decoder-side inverses are
// the standard transforms, and simple detectors.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

class BitWriter;

namespace filters {

enum class Kind : uint8_t { X86E8 = 0, X86E8E9 = 1, Delta = 2, Rgb = 3, Audio = 4 };
constexpr int kKinds = 5;

// Bytecode recognised by the decoder as the standard program of kind: the listed length
// and CRC-32, and byte 0 equal to the XOR of the other bytes. Computed once (a linear
// system over GF(2) solved for six free bytes); the reference stays valid.
const std::vector<uint8_t>& standardBytecode(Kind kind);

// Expected (length, CRC-32) of the standard program of kind, as decoders recognise it.
void standardSignature(Kind kind, uint32_t* length, uint32_t* crc);

// Solves for a bytecode of the given length whose CRC-32 is crc and whose first byte is
// the XOR of the rest. Returns an empty vector if the system has no solution.
std::vector<uint8_t> solveBytecode(uint32_t length, uint32_t crc);

// Largest block the encoder gives one filter record (x86 transforms do nothing from
// 0x3C000 bytes on, delta, picture and sound from 0x1E000 on).
constexpr uint32_t kMaxX86Block = 0x38000;
constexpr uint32_t kMaxDeltaBlock = 0x1C000;

// Encoder-side x86 transform of one block in place, filePos being the position of the
// block in its file: the decoder's x86 transform of the result gives the input back.
// Returns false (block unchanged) if an operand could not be represented.
bool encodeX86(uint8_t* data, uint32_t size, uint32_t filePos, bool e9);
// The decoder's transform (for tests and self-checks).
void decodeX86(uint8_t* data, uint32_t size, uint32_t filePos, bool e9);

// Encoder-side delta: dst gets size bytes that the decoder's delta transform with this
// channel count turns back into src.
void encodeDelta(const uint8_t* src, uint32_t size, uint32_t channels, uint8_t* dst);
void decodeDelta(const uint8_t* src, uint32_t size, uint32_t channels, uint8_t* dst);

// Encoder-side picture transform of 3-byte pixels, rows of `stride` bytes: the first and
// third bytes of the pixels from pixelPos on (every third) lose the green byte after
// them, then each byte is replaced by its difference from a prediction of its left, upper and
// upper-left neighbours (of the same colour), channel by channel. The decoder's picture transform
// with R[0] = stride + 3 and R[1] = pixelPos turns dst back into src. stride must be a
// multiple of 3: the decoder predicts from the row above within one colour only.
void encodeRgb(const uint8_t* src, uint32_t size, uint32_t stride, uint32_t pixelPos, uint8_t* dst);
void decodeRgb(const uint8_t* src, uint32_t size, uint32_t stride, uint32_t pixelPos, uint8_t* dst);

// Encoder-side sound transform: per byte channel, differences from an adaptive linear
// prediction. The decoder's sound transform with R[0] = channels turns dst back into src.
void encodeAudio(const uint8_t* src, uint32_t size, uint32_t channels, uint8_t* dst);
void decodeAudio(const uint8_t* src, uint32_t size, uint32_t channels, uint8_t* dst);

// A picture of 3-byte pixels or of sound samples found in a file's first bytes: where
// its data start and end in the file, and the parameters of its transform.
struct MediaLayout {
    Kind kind = Kind::Delta;  // Rgb or Audio when found
    uint64_t dataStart = 0;
    uint64_t dataEnd = 0;
    uint32_t stride = 0;    // Rgb: bytes per row
    uint32_t channels = 0;  // Audio: bytes per sample frame
};
// Uncompressed 24-bit bitmaps (file header "BM") whose rows are a multiple of 3 bytes long,
// and PCM wave files of 8 or 16 bits.
bool detectMedia(const uint8_t* data, size_t size, uint64_t fileSize, MediaLayout* layout);

// Order-0 entropy, in bits, of the bytes.
double entropyOf(const uint8_t* data, size_t size);

// True for a PE executable or DLL ("MZ" with "PE\0\0" at the offset stored at 0x3C)
// and for an ELF file for x86 or x86-64.
bool isX86Executable(const uint8_t* data, size_t size);

// Part of a file: bytes [begin, end).
struct FileRange {
    uint64_t begin = 0;
    uint64_t end = 0;
};
// Where the x86 code of an executable of fileSize bytes lies, its first bytes being
// data[0, size): the sections of a PE file marked as code or executable (its resources,
// data and debug information are no code, and the x86 transform only disturbs them);
// the whole file for ELF and where the section table is not in those bytes or names no
// code. Sorted, apart from each other.
std::vector<FileRange> x86CodeRanges(const uint8_t* data, size_t size, uint64_t fileSize);

// Channel count (1..maxChannels) for which delta coding pays on this block, 0 if none.
uint32_t detectDelta(const uint8_t* data, size_t size);

// The variable-length number coding of readVarNumber.
void putVarNumber(BitWriter& bw, uint32_t value);

}  // namespace filters

// A filter applied to a block of the file: the decoder runs it on bytes
// [start, start + length) of the file. Blocks must not overlap, except that several
// filters with the same start and length form a chain, run by the decoder in the
// order given (the encoder applies their inverses in reverse order).
// length: at most filters::kMaxX86Block for x86, kMaxDeltaBlock for the others.
struct FilterSpec {
    filters::Kind kind = filters::Kind::X86E8E9;
    uint32_t start = 0;
    uint32_t length = 0;
    uint32_t channels = 0;  // Delta, Audio: interleaved byte channels
    uint32_t stride = 0;    // Rgb: bytes per row
    uint32_t pixelPos = 0;  // Rgb: the first byte of the block that starts a pixel
};
