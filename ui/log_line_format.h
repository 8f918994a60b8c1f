// The character format of a line in the start dialog's log: error lines bold and dark
// red, every other line in the control's default format. The values are those of the
// rich edit control's character format record (mask, effects, colour).
#pragma once

#include <stdint.h>

struct LogLineFormat {
    uint32_t mask;
    uint32_t effects;
    uint32_t color;  // 0x00BBGGRR; used only with kMaskColor in the mask

    static constexpr uint32_t kMaskBold = 0x00000001;
    static constexpr uint32_t kMaskColor = 0x40000000;
    static constexpr uint32_t kEffectBold = 0x00000001;
    static constexpr uint32_t kEffectAutoColor = 0x40000000;
    static constexpr uint32_t kErrorColor = 0x000000A0;  // red 160, green 0, blue 0

    // The format a new line is inserted with, from the control's default effects.
    static LogLineFormat forLine(uint32_t defaultEffects, bool isError);
    // Set back after an error line, so that the next line starts in the default format.
    static LogLineFormat afterError(uint32_t errorEffects);
};
