// Settings of one extraction.
#pragma once

#include "base/string_list.h"

struct ExtractSettings {
    char command = 'X';  // 'X' extract with the stored paths, 'T' test: decode and check only
    StringList fileMasks;
    StringList archiveNames;
    char destinationPrefix[1024] = {};
    char16_t destinationPrefixW[1024] = {};
    int overwriteMode = 0;  // ask; the answers are remembered in the run state
    char archivePassword[128] = {};
    bool setModifiedTime = true;
    bool setCreatedTime = false;
    bool setAccessedTime = false;
    bool keepBrokenFiles = false;
    int versionControl = 0;
};
