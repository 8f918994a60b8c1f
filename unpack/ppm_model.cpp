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

int32_t PpmModel::decodeByte() { return model.decodeSymbol(coder); }
