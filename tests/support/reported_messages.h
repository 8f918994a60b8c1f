// Test helper: every message the installer's code reports, for the tests that each of them
// has a text, in every table.
#pragma once

#include <stdint.h>

#include "base/ui_text.h"

inline constexpr uint32_t kReportedMessages[] = {
    MsgUnexpectedEnd, MsgBadFileHeader, MsgNoMemory,           MsgUnknownMethod,
    MsgCannotOpen,    MsgCannotCreate,  MsgCannotCreateFolder, MsgCrcEncrypted,
    MsgCrcError,      MsgWriteError,    MsgReadError,          MsgCloseError,
    MsgBadArchive,    MsgBadMainHeader, MsgSeekError,          MsgNothingExtracted,
    MsgDeviceOutput,  MsgFixedName,     MsgBadCommentHeader,   MsgCommentMethod,
    MsgCommentCrc,    MsgNoPassword,    MsgRefusedName,        MsgExtracting,
    MsgSkipping,
};
