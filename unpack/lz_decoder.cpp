// Placeholder of the method-29 decoder: it decodes nothing yet, so a compressed file
// fails its CRC check.
#include "unpack/lz_decoder.h"

LzDecoder::LzDecoder(UnpackStream& s) : stream(s) {}
LzDecoder::~LzDecoder() = default;

void LzDecoder::unpack(int /*version*/, bool /*solid*/) {}
