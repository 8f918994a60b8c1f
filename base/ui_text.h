// User-visible texts by number, localized through the messages block.
#pragma once

#include <stdint.h>

// Message numbers of the string table.
enum Msg : uint32_t {
    MsgBrowseTitle = 100,
    MsgExtracting = 101,
    MsgSkipping = 102,
    MsgUnexpectedEnd = 103,
    MsgBadFileHeader = 104,
    MsgNoMemory = 107,
    MsgUnknownMethod = 108,
    MsgCannotOpen = 109,
    MsgCannotCreate = 110,
    MsgCannotCreateFolder = 111,
    MsgCrcEncrypted = 112,
    MsgCrcError = 113,
    MsgWriteError = 116,
    MsgReadError = 117,
    MsgCloseError = 118,
    MsgVolumeMissing = 119,
    MsgBadArchive = 120,
    MsgBadMainHeader = 124,
    MsgClose = 125,
    MsgErrorCaption = 126,
    MsgErrorsSummary = 127,
    MsgBytes = 128,
    MsgModifiedOn = 129,
    MsgFolderUnavailable = 130,
    MsgCreateSummary = 131,
    MsgDamagedSummary = 132,
    MsgNoPassword = 133,
    MsgRefusedName = 134,
    MsgTempFolderReplaced = 135,
    MsgExitCodeLine = 160,  // "%d: %s", the code and its meaning
    MsgExitSuccess = 161,   // the meanings of the exit codes, 161 to 169 in their order
    MsgExitUserBreak = 169,
    MsgLogFileFailed = 170,
    MsgSwitchesCaption = 171,
    MsgSwitchSilent = 172,  // one line per switch, 172 to 175
    MsgSwitchHelp = 175,
    MsgExitCodesHeading = 176,
    MsgSeekError = 516,
    MsgNothingExtracted = 835,
    MsgDeviceOutput = 1030,
    MsgFixedName = 1110,
    MsgBadCommentHeader = 1135,
    MsgCommentMethod = 1136,
    MsgCommentCrc = 1137,
};

// The text in one of eight rotating 256-byte buffers, after the installed lookup (the
// translations of the messages block); empty when the table has none.
const char* uiText(uint32_t number);

// Replaces a loaded text in place (capacity bytes) by its translation, if any.
using TextLookup = void (*)(char* text, int capacity);
void setTextLookup(TextLookup lookup);
