// The installer's messages in English, for the reports of list and test.
#include "tools/kivpack/support/english_texts.h"

#include <string.h>

#include "base/os.h"
#include "base/strings.h"
#include "base/ui_text.h"

namespace {

// Pairs a string-table number, a message constant or a literal, with its English text. Both
// lookups search the table in order, so the first matching entry wins.
struct EnglishEntry {
    uint32_t number;
    const char* text;
};

// The texts of translations/en.txt, by the number of their source in the string table.
const EnglishEntry kEnglish[] = {
    {MsgBrowseTitle, "Choose the destination folder"},
    {MsgExtracting, "Extracting %s"},
    {MsgSkipping, "Skipping %s"},
    {MsgUnexpectedEnd, "Unexpected end of the archive"},
    {MsgBadFileHeader, "The header of the file \"%s\" is damaged"},
    {105, "The header of the archive comment is damaged"},
    {106, "The archive comment is damaged"},
    {MsgNoMemory, "Not enough memory"},
    {MsgUnknownMethod, "Unknown compression method in %s"},
    {MsgCannotOpen, "Cannot open %s"},
    {MsgCannotCreate, "Cannot create %s"},
    {MsgCannotCreateFolder, "Cannot create the folder %s"},
    {MsgCrcEncrypted, "CRC error in the encrypted file %s (wrong password?)"},
    {MsgCrcError, "CRC error in %s"},
    {114, "CRC error in the packed data of %s"},
    {115, "Wrong password for %s"},
    {MsgWriteError, "Write error: the disk is probably full"},
    {MsgReadError, "Read error"},
    {MsgCloseError, "Error while closing a file"},
    {MsgVolumeMissing, "A required volume of the archive is missing"},
    {MsgBadArchive, "The archive is damaged or in an unknown format"},
    {121, "Extracting from %s"},
    {123, "Next volume"},
    {MsgBadMainHeader, "The archive header is damaged"},
    {MsgClose, "Close"},
    {MsgErrorCaption, "Error"},
    {MsgErrorsSummary,
     "Errors occurred during the operation.\nSee the information window for details"},
    {MsgBytes, "bytes"},
    {MsgModifiedOn, "modified on"},
    {MsgFolderUnavailable, "The folder is not available"},
    {MsgCreateSummary,
     "Some files could not be created.\nPlease close all programs, restart Windows and run "
     "this setup again."},
    {MsgDamagedSummary,
     "Some setup files are damaged or missing.\nPlease get a new copy of the setup."},
    {MsgNoPassword, "The file %s is encrypted and no password was entered"},
    {MsgRefusedName, "The installer would refuse the name %s"},
    {MsgSeekError, "Seek error in the file %s"},
    {MsgNothingExtracted, "No files were extracted"},
    {MsgDeviceOutput, "The output file is a device, not a file"},
    {MsgFixedName, "An invalid file name was corrected"},
    {MsgBadCommentHeader, "The header of the archive comment is damaged"},
    {MsgCommentMethod, "Unknown compression method of the archive comment"},
    {MsgCommentCrc, "The archive comment is damaged"},
};

// The lookup sees the loaded text only: it is told by comparing with each source text.
void englishLookup(char* text, int capacity) {
    // An empty text is left as it is, before any string is loaded.
    if (text[0] == 0) return;
    for (const EnglishEntry& e : kEnglish) {
        char source[256];
        // Each call loads the source of every entry until one matches, so a lookup costs up to one
        // LoadString per entry. An entry whose string cannot be loaded is skipped.
        if (!os::LoadString(e.number, source, sizeof source) || strcmp(source, text) != 0) {
            continue;
        }
        // The English text replaces the loaded one in place, bounded by capacity. A text matching
        // no source stays the installer's own.
        CopyBounded(text, e.text, static_cast<size_t>(capacity));
        return;
    }
}

}  // namespace

// Linear search by number; a number without an entry gives nullptr.
const char* EnglishText(uint32_t number) {
    for (const EnglishEntry& e : kEnglish) {
        if (e.number == number) return e.text;
    }
    return nullptr;
}

// Installs englishLookup as the text hook, so every text looked up after this call is matched
// against the table.
void useEnglishTexts() { setTextLookup(englishLookup); }
