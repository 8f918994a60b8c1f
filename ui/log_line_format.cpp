#include "ui/log_line_format.h"

LogLineFormat LogLineFormat::forLine(uint32_t defaultEffects, bool isError) {
    // Only boldness is applied to a normal line: it takes the default's, and keeps the
    // default colour.
    LogLineFormat format = {kMaskBold, defaultEffects, 0};
    if (isError) {
        format.effects = (defaultEffects & ~kEffectAutoColor) | kEffectBold;
        format.color = kErrorColor;
        format.mask |= kMaskColor;
    }
    return format;
}

LogLineFormat LogLineFormat::afterError(uint32_t errorEffects) {
    return {kMaskBold | kMaskColor, (errorEffects | kEffectAutoColor) & ~kEffectBold, 0};
}
