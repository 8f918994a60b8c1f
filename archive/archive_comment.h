// The archive comment, which carries the install script.
#pragma once

#include <stdint.h>

#include "base/grow_array.h"

class ArchiveReader;

// The comment's bytes (ANSI text, no terminator) into the empty `comment`.
bool getComment(ArchiveReader& reader, GrowArray<uint8_t>& comment);
int32_t readCommentData(ArchiveReader& reader, GrowArray<uint8_t>& comment);
// Unpacks and checks the data of the subblock just read into `buffer`.
bool readSubData(ArchiveReader& reader, GrowArray<uint8_t>& buffer);
