// Texts of the string table by number, in rotating buffers.
#include "base/ui_text.h"

#include "base/os.h"

namespace {
TextLookup gLookup = nullptr;
}

void setTextLookup(TextLookup lookup) { gLookup = lookup; }

const char* uiText(uint32_t number) {
    static char buffers[8][256];
    static int next = 0;
    char* text = buffers[next];
    next = (next + 1) % 8;
    text[0] = 0;
    if (!os::LoadString(number, text, 256)) text[0] = 0;
    if (gLookup != nullptr) gLookup(text, 256);
    return text;
}
