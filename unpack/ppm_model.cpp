// Placeholder of the PPM text model: no block header is accepted.
#include "unpack/ppm_model.h"

PpmModel::PpmModel() = default;
PpmModel::~PpmModel() = default;

bool PpmModel::readPpmHeader(BitReader& /*reader*/, UnpackStream& /*stream*/,
                             int32_t& /*escapeChar*/) {
    return false;
}

int32_t PpmModel::decodeByte() { return -1; }

void PpmModel::cleanup() {}
