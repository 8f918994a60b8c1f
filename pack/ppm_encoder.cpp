// PPM block encoding for the packer.
#include "pack/ppm_encoder.h"

bool PpmEncoder::beginBlock(bool restart, int order, uint32_t mb, int escapeChar) {
    // Flag byte: 0x80 marks a PPM block, 0x20 a restart with the order code in the low five bits,
    // and 0x40 a new escape byte.
    uint32_t flags = 0x80;
    if (restart) {
        int bits;
        if (order >= 2 && order <= 16) {
            bits = order - 1;
        } else if (order > 16 && order <= 64 && (order - 16) % 3 == 0) {
            // Orders 2..16 map to 1..15, and 19, 22, ... 64 map to 16..31. For example 22 gives 15
            // + 6 / 3 = 17.
            bits = 15 + (order - 16) / 3;
        } else {
            return false;
        }
        if (mb < 1 || mb > 256) return false;
        flags |= 0x20 | static_cast<uint32_t>(bits);
    } else if (!model.exists()) {
        return false;
    }
    if (escapeChar >= 0) flags |= 0x40;
    out.push_back(static_cast<uint8_t>(flags));
    // Heap megabytes 1..256 are stored as 0..255.
    if (restart) out.push_back(static_cast<uint8_t>(mb - 1));
    if (escapeChar >= 0) {
        escape = escapeChar & 0xFF;
        out.push_back(static_cast<uint8_t>(escape));
    }
    // The coder starts fresh in every block, while the model is rebuilt only on a restart.
    coder.start();
    if (restart) model.start(mb, order);
    return true;
}

bool PpmEncoder::encodeSymbol(uint8_t c) {
    PpmContextModel& m = model;
    PpmContextModel::Kind kind;
    if (!m.begin(kind)) return false;
    if (kind == PpmContextModel::Kind::Binary) {
        (void)m.binaryProbability();
        m.binaryOutcome(m.binarySymbol() == c);
        coder.encodeShift(m.lowCount, m.highCount, PpmContextModel::kBinaryScaleBits);
    } else {
        if (!m.firstOutcome(m.firstIndexOfSymbol(c))) return false;
        coder.encode(m.lowCount, m.highCount, m.scale);
    }
    // Each escape moves to a shorter context with the symbols already tried masked out. The coder
    // is normalised between each pair of encodes.
    while (!m.found()) {
        coder.normalize();
        if (!m.nextEscapeContext() || !m.maskedBegin()) return false;
        m.maskedOutcome(m.maskedIndexOfSymbol(c));
        coder.encode(m.lowCount, m.highCount, m.scale);
    }
    if (m.finishSymbol() < 0) return false;
    coder.normalize();
    return true;
}

bool PpmEncoder::encodeLiteral(uint8_t c) {
    if (!encodeSymbol(c)) return false;
    // An escape byte in the data goes out as escape, 1. This keeps it apart from escape, 0 (end of
    // block) and escape, 2 (end of file).
    return c != escape || encodeSymbol(1);
}

bool PpmEncoder::endFile() {
    if (!encodeSymbol(static_cast<uint8_t>(escape)) || !encodeSymbol(2)) return false;
    coder.flush();
    return true;
}

bool PpmEncoder::endBlock() {
    if (!encodeSymbol(static_cast<uint8_t>(escape)) || !encodeSymbol(0)) return false;
    coder.flush();
    return true;
}
