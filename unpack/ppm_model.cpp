// PPM block header and the decoding of one byte.
#include "unpack/ppm_model.h"

namespace {
constexpr uint32_t kFlagRestart = 0x20;
constexpr uint32_t kFlagEscapeChar = 0x40;
}  // namespace

PpmModel::PpmModel() = default;
PpmModel::~PpmModel() = default;

void PpmModel::cleanup() { model.forget(); }

bool PpmModel::readPpmHeader(BitReader& r, UnpackStream& s, int32_t& escapeChar) {
    reader = &r;
    stream = &s;
    const uint32_t flags = getByte();
    uint32_t mb = 0;
    if (flags & kFlagRestart) {
        mb = getByte();
    } else if (!model.exists()) {
        return false;
    }
    if (flags & kFlagEscapeChar) escapeChar = getByte();
    coder.start(r, s);
    if (flags & kFlagRestart) {
        // Orders 2..16, then 19, 22, ... 64 for the top half of the 5-bit field.
        int order = static_cast<int>(flags & 0x1F) + 1;
        if (order > 16) order = 16 + (order - 16) * 3;
        if (order == 1) {
            model.release();
            return false;
        }
        model.start(mb + 1, order);
    }
    return model.exists();
}

int32_t PpmModel::decodeByte() {
    PpmContextModel& m = model;
    PpmContextModel::Kind kind;
    if (!m.begin(kind)) return -1;
    if (kind == PpmContextModel::Kind::Binary) {
        const uint32_t p = m.binaryProbability();
        m.binaryOutcome(coder.shiftCount(PpmContextModel::kBinaryScaleBits) < p);
    } else {
        const uint32_t scale = m.firstScale();
        const uint32_t count = coder.count(scale);
        if (count >= scale || !m.firstOutcome(m.firstIndexOfCount(count))) return -1;
    }
    coder.decode(m.lowCount, m.highCount);
    while (!m.found()) {
        if (!coder.normalize() || !m.nextEscapeContext() || !m.maskedBegin()) return -1;
        const uint32_t count = coder.count(m.scale);
        if (count >= m.scale) return -1;
        m.maskedOutcome(m.maskedIndexOfCount(count));
        coder.decode(m.lowCount, m.highCount);
    }
    const int32_t sym = m.finishSymbol();
    if (sym < 0 || !coder.normalize()) return -1;
    return sym;
}
