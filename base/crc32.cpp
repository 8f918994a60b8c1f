// CRC-32: carry-less multiplication folding where the processor has it, slicing-by-8
// over one lazily built set of tables otherwise and for the ends of a buffer.
#include "base/crc32.h"

#include <string.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <immintrin.h>
#define KIV_CRC_CLMUL 1
#endif

namespace {

uint32_t gTable[8][256];

void buildTables() {
    for (uint32_t i = 0; i < 256; i++) {
        uint32_t c = i;
        for (int k = 0; k < 8; k++) c = (c & 1) ? (c >> 1) ^ 0xEDB88320 : c >> 1;
        gTable[0][i] = c;
    }
    for (uint32_t i = 0; i < 256; i++) {
        for (int t = 1; t < 8; t++) {
            const uint32_t prev = gTable[t - 1][i];
            gTable[t][i] = (prev >> 8) ^ gTable[0][prev & 0xFF];
        }
    }
}

uint32_t updateTables(uint32_t crc, const uint8_t* p, size_t size);

#ifdef KIV_CRC_CLMUL
#define KIV_CLMUL_TARGET __attribute__((target("pclmul,sse4.1")))

KIV_CLMUL_TARGET inline __m128i load(const uint8_t* q) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
}

// x times the two halves of k, added to the next 16 bytes.
KIV_CLMUL_TARGET inline __m128i fold(__m128i x, __m128i k, __m128i next) {
    return _mm_xor_si128(
        _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), next);
}

// Folds 64 bytes per step in four 128-bit lanes, then one lane, then reduces to 32 bits
// (Barrett). The constants are powers of x modulo the bit-reflected polynomial.
KIV_CLMUL_TARGET uint32_t updateClmul(uint32_t crc, const uint8_t* p, size_t size) {
    const __m128i k12 = _mm_set_epi64x(0x1c6e41596LL, 0x154442bd4LL);
    const __m128i k34 = _mm_set_epi64x(0x0ccaa009eLL, 0x1751997d0LL);
    const __m128i k5 = _mm_set_epi64x(0, 0x163cd6124LL);
    const __m128i poly = _mm_set_epi64x(0x1f7011641LL, 0x1db710641LL);
    const __m128i mask32 = _mm_set_epi32(0, 0, 0, -1);
    __m128i x1 = _mm_xor_si128(load(p), _mm_cvtsi32_si128(static_cast<int>(crc)));
    __m128i x2 = load(p + 16), x3 = load(p + 32), x4 = load(p + 48);
    p += 64;
    size -= 64;
    for (; size >= 64; p += 64, size -= 64) {
        x1 = fold(x1, k12, load(p));
        x2 = fold(x2, k12, load(p + 16));
        x3 = fold(x3, k12, load(p + 32));
        x4 = fold(x4, k12, load(p + 48));
    }
    x1 = fold(x1, k34, x2);
    x1 = fold(x1, k34, x3);
    x1 = fold(x1, k34, x4);
    for (; size >= 16; p += 16, size -= 16) x1 = fold(x1, k34, load(p));
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(k34, x1, 0x01));
    __m128i x2r = _mm_srli_si128(x1, 4);
    x1 = _mm_xor_si128(_mm_clmulepi64_si128(k5, _mm_and_si128(x1, mask32), 0x00), x2r);
    x2r = x1;
    x1 = _mm_clmulepi64_si128(_mm_and_si128(x1, mask32), poly, 0x10);
    x1 = _mm_clmulepi64_si128(_mm_and_si128(x1, mask32), poly, 0x00);
    x1 = _mm_xor_si128(x1, x2r);
    crc = static_cast<uint32_t>(_mm_extract_epi32(x1, 1));
    return size > 0 ? updateTables(crc, p, size) : crc;
}

// Asked of the processor directly: the compiler's own detection brings a large table of
// every feature into the installer.
bool hasClmul() {
    static int has = -1;
    if (has < 0) {
        unsigned eax, ebx, ecx, edx;
        constexpr unsigned kPclmul = 1u << 1, kSse41 = 1u << 19;
        has = __get_cpuid(1, &eax, &ebx, &ecx, &edx) && (ecx & kPclmul) && (ecx & kSse41);
    }
    return has != 0;
}
#endif

}  // namespace

uint32_t Crc32::Update(uint32_t crc, const void* data, size_t size) {
    if (gTable[0][1] == 0) buildTables();  // a built table has 0x77073096 there
    const uint8_t* p = static_cast<const uint8_t*>(data);
#ifdef KIV_CRC_CLMUL
    if (size >= 256 && hasClmul()) return updateClmul(crc, p, size);
#endif
    return updateTables(crc, p, size);
}

namespace {

uint32_t updateTables(uint32_t crc, const uint8_t* p, size_t size) {
    for (; size > 0 && (reinterpret_cast<uintptr_t>(p) & 7) != 0; size--, p++) {
        crc = gTable[0][(crc ^ *p) & 0xFF] ^ (crc >> 8);
    }
    for (; size >= 8; size -= 8, p += 8) {
        uint32_t lo, hi;
        memcpy(&lo, p, 4);
        memcpy(&hi, p + 4, 4);
        lo ^= crc;  // little-endian targets only
        crc = gTable[7][lo & 0xFF] ^ gTable[6][(lo >> 8) & 0xFF] ^ gTable[5][(lo >> 16) & 0xFF] ^
              gTable[4][lo >> 24] ^ gTable[3][hi & 0xFF] ^ gTable[2][(hi >> 8) & 0xFF] ^
              gTable[1][(hi >> 16) & 0xFF] ^ gTable[0][hi >> 24];
    }
    for (; size > 0; size--, p++) crc = gTable[0][(crc ^ *p) & 0xFF] ^ (crc >> 8);
    return crc;
}

}  // namespace
