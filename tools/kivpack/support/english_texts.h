// kivpack's own language: the installer's messages in English, by their number.
#pragma once

#include <stdint.h>

// The English text of a message of the string table; nullptr for a number it lacks.
const char* EnglishText(uint32_t number);

// Makes uiText() give the English texts: the installer's code that kivpack runs reports
// through them, while the installer itself keeps its own (Czech) table.
void useEnglishTexts();
