// Walks the archive's headers and extracts each file: safe output name, creation
// under the overwrite rules, data through the decoder or copied, CRC check, time
// and attributes.
#include "extract/extractor.h"

#include <string.h>

#include "archive/archive_reader.h"
#include "base/charset.h"
#include "base/error_report.h"
#include "base/file_system.h"
#include "base/paths.h"
#include "base/strings.h"
#include "base/ui_text.h"
#include "extract/extract_callbacks.h"
#include "extract/extract_settings.h"
#include "extract/output_file.h"
#include "unpack/lz_decoder.h"

// The decoder is given this extractor as its DataStream and is owned by it until the destructor.
Extractor::Extractor(ExtractCallbacks& extractCallbacks, ReplacePolicy& policy)
    : replacePolicy(&policy) {
    callbacks = &extractCallbacks;
    decoder = new LzDecoder(*this);
}

// After the decoder is freed, the password buffer is zeroed so the password does not stay in the
// extractor's memory.
Extractor::~Extractor() {
    delete decoder;
    memset(password, 0, sizeof password);
}

void extractAll(const char* archiveName, ExtractCallbacks& callbacks, ReplacePolicy& policy,
                char command) {
    Extractor extractor(callbacks, policy);
    extractor.run(archiveName, command);
}

// The only mask is "*", so every name matches. The early stop on exact matches can only apply
// while no name has matched inexactly. Example: "a.txt" matches "*" but does not equal it, so the
// first such file clears allMatchesExact and the walk runs to the end block.
void Extractor::run(const char* archiveName, char command) {
    resetErrors();
    ExtractSettings settings;
    settings.command = command;
    settings.fileMasks.Add("*");
    settings.archiveNames.Add(archiveName);
    filesExtracted = 0;
    matchedFiles = 0;
    settings.archiveNames.Rewind();
    while (const char* name = settings.archiveNames.GetNextNarrow()) {
        extractArchive(settings, name);
    }
    // Folders and tested files are counted too, so this warning means no entry was extracted or
    // tested at all.
    if (filesExtracted == 0) {
        reportError(uiText(MsgNothingExtracted));
        setExitCode(ExitCode::Warning);
    }
}

void Extractor::extractArchive(const ExtractSettings& settings, const char* archiveName) {
    ArchiveReader archive;
    if (!archive.openOrReport(archiveName, nullptr)) {
        setExitCode(ExitCode::OpenError);
        return;
    }
    // For input that is not an archive, only a name with the kiv extension sets a warning; other
    // names leave the exit code as it was.
    if (!archive.isArchive(true)) {
        if (ExtensionEquals(archiveName, "kiv")) setExitCode(ExitCode::Warning);
        return;
    }
    // Per-archive state is set afresh here, so a password typed at a prompt for an earlier archive
    // does not carry over.
    archiveLength = static_cast<uint64_t>(archive.length());
    CopyString(password, settings.archivePassword);
    allMatchesExact = true;
    authenticitySeen = false;
    continuesInNextVolume = false;
    // A solid stream never goes on from another archive.
    decoder->forget();
    walking = &archive;
    for (;;) {
        const int32_t size = archive.readNextHeader();
        if (!extractCurrentFile(settings, archive, size)) break;
    }
    walking = nullptr;
    dateFolders();
}

void Extractor::dateFolders() {
    datedFolders.Rewind();
    const char* name;
    const char16_t* wide;
    // Names and times were added in pairs, so the i-th name takes the i-th time. Both lists are
    // emptied for the next archive.
    for (int32_t i = 0; datedFolders.GetNext(&name, &wide); i++) {
        SetDirTimes(name, wide, &folderTimes[i], nullptr, nullptr);
    }
    datedFolders.Clear();
    folderTimes.Reset();
}

bool Extractor::extractCurrentFile(const ExtractSettings& settings, ArchiveReader& archive,
                                   int32_t headerSize) {
    if (headerSize <= 0) return false;
    const uint8_t type = archive.currentHeaderType;
    // Any block other than a file header only notes an authenticity block and moves on. The end
    // block is the exception: it ends the walk.
    if (type != kFileHeader) {
        if (type == kOldAuthenticity || type == kSignatureHeader ||
            (type == kSubBlockHeader && CompareExact(archive.subHeader.name, "AV") == 0)) {
            authenticitySeen = true;
        }
        // Volumes are not supported: the archive ends at its end block either way.
        return type != kEndHeader;
    }
    // Once an authenticity block has been seen, the next file header ends the archive, so no file
    // after it is extracted.
    if (authenticitySeen) return false;
    // matchedFiles counts matched headers. While every match has been exact, the walk stops once
    // as many files have matched as there are masks.
    if (allMatchesExact && matchedFiles >= settings.fileMasks.Count()) return false;

    FileHeader& header = archive.fileHeader;
    const bool encrypted = (header.flags & kFileEncrypted) != 0;
    OemToAnsi(header.name, header.name);
    char archivedName[1024];
    char16_t archivedNameW[1024];
    CopyString(archivedName, header.name);
    archivedNameW[0] = 0;

    bool matched = false, exact = false;
    ExtractSettings& masks = const_cast<ExtractSettings&>(settings);
    masks.fileMasks.Rewind();
    while (const char* mask = masks.fileMasks.GetNextNarrow()) {
        if (MatchArchiveName(mask, archivedName)) {
            matched = true;
            exact = CompareNoCase(mask, archivedName) == 0;
            break;
        }
    }
    if (matched && !exact) allMatchesExact = false;

    // The stripped wide name replaces the narrow one only when it converts and forms a valid file
    // name. archivedNameW keeps the wide form either way for the destination.
    if (header.flags & kFileUnicode) {
        StripUnsafePrefix(header.wideName, archivedNameW);
        char converted[1024];
        if (ToNarrow(archivedNameW, converted, sizeof converted) > 0 &&
            IsValidFileName(converted)) {
            CopyString(archivedName, converted);
        }
    }
    StripUnsafePrefix(archivedName, archivedName);

    if (archive.isVolumeLabel()) return true;
    if ((header.flags & kFileVersion) && !exact) matched = false;

    archive.convertAttributes();
    continuesInNextVolume = (header.flags & kFileSplitAfter) != 0;
    nextVolumeMissing = false;
    // The packed data end where the next block begins, so they start packSize bytes before it.
    // Example: nextBlockPos 5000 and packSize 1200 give a read position of 3800.
    archive.seek(static_cast<int64_t>(archive.nextBlockPos - header.packSize),
                 os::SeekOrigin::Begin);

    bool skipSolid = false;
    bool extract = false;
    bool broken = false;
    bool test = false;
    DiskFile output;
    // An unmatched file in a solid archive is still decoded, as a skipped file, because later
    // files continue the same stream.
    if (!matched) {
        if (archive.solid) {
            skipSolid = true;
        } else {
            goto finished;
        }
    }
    if (!callbacks->announceFile(archivedName, skipSolid)) return false;
    // Nothing decrypts: an encrypted file is decoded only to be checked, never written, and
    // without a password it ends the archive, said in the log and the exit code.
    if (encrypted && password[0] == 0 && !callbacks->askPassword(password, archivedName)) {
        reportError(uiText(MsgNoPassword), archivedName);
        setExitCode(ExitCode::Warning);
        return false;
    }

    // destName is the prefix plus the archived name, cut at 1024 bytes. A wide destination is
    // built only when the archive gave a wide name; otherwise it stays empty.
    CopyString(destName, settings.destinationPrefix);
    AppendBounded(destName, archivedName, sizeof destName);
    destNameW[0] = 0;
    if (archivedNameW[0] != 0) {
        if (settings.destinationPrefixW[0] != 0) {
            WideCopy(destNameW, settings.destinationPrefixW);
        } else if (settings.destinationPrefix[0] != 0) {
            ToWide(settings.destinationPrefix, destNameW, 1024);
        }
        WideAppendBounded(destNameW, archivedNameW, 1024);
    }

    extract = !skipSolid;
    // Only method version 29 and stored data are handled. Anything else is reported and not
    // extracted; in a solid archive it still goes below as a skipped file.
    if (header.unpVer != 29 && header.method != kMethodStored) {
        reportError(uiText(MsgUnknownMethod), archivedName);
        extract = false;
        setExitCode(ExitCode::Warning);
    }

    // A name that is still ".", ".." or ends in one of them would make or touch the
    // destination itself or its parent: refuse it. A test creates nothing, so it says
    // that the name would be refused.
    {
        const bool dotTail =
            IsDotPathTail(destName) || (destNameW[0] != 0 && IsDotPathTail(destNameW));
        if (dotTail && extract && !skipSolid) {
            const bool folder = archive.isDirectory();
            if (settings.command == 'T') {
                reportError(uiText(MsgRefusedName), destName);
                setExitCode(ExitCode::Warning);
            } else {
                reportError(uiText(folder ? MsgCannotCreateFolder : MsgCannotCreate), destName);
                setExitCode(ExitCode::CreateError);
            }
            // A refused folder needs nothing more. A refused file continues, so that a solid
            // archive still decodes it.
            if (folder) return true;
            extract = false;
            goto afterCreate;
        }
    }

    if (archive.isDirectory()) {
        if (!extract || skipSolid) return true;
        filesExtracted++;
        if (settings.command == 'T') return true;
        // A nonzero result is treated as failure. If a file holds the folder's name,
        // createWithPolicy with no output file removes it, asking under the replace rules first.
        // The parents are then made and the creation is retried.
        if (MakeDir(destName, destNameW, header.attributes) != 0) {
            bool existed = FileExists(destName, destNameW);
            if (existed && !IsDirectoryAttr(GetAttributes(destName, destNameW))) {
                bool userSkipped;
                createWithPolicy(*replacePolicy, *callbacks, nullptr, destName, header.fileTime,
                                 header.unpSize, &userSkipped, destNameW);
                existed = false;
            }
            MakePath(destName, destNameW, true);
            if (MakeDir(destName, destNameW, header.attributes) != 0) {
                // A folder that already existed is not an error; it only receives the archived
                // attributes.
                if (existed) {
                    SetAttributes(destName, destNameW, header.attributes);
                } else {
                    reportError(uiText(MsgCannotCreateFolder), destName);
                    setExitCode(ExitCode::CreateError);
                    return true;
                }
            }
        }
        // Each file extracted into the folder later would move its time: it is set when
        // the archive is done.
        if (settings.setModifiedTime && header.modified.isSet()) {
            datedFolders.Add(destName, destNameW);
            folderTimes.Push(header.modified);
        }
        return true;
    }

    if (settings.command == 'T' || encrypted) {
        test = true;
    } else if (!skipSolid && extract) {
        bool userSkipped;
        if (!createWithPolicy(*replacePolicy, *callbacks, &output, destName, header.fileTime,
                              header.unpSize, &userSkipped, destNameW)) {
            extract = false;
            if (!userSkipped) {
                reportCreateFailure(destName);
                setExitCode(ExitCode::CreateError);
                // An invalid name is fixed and its folders are made. Creation is then tried once
                // more with the narrow name only, because the wide name was not fixed.
                if (!IsValidFileName(destName)) {
                    reportError(uiText(MsgFixedName));
                    FixFileName(destName);
                    MakePath(destName, nullptr, true);
                    if (createWithPolicy(*replacePolicy, *callbacks, &output, destName,
                                         header.fileTime, header.unpSize, &userSkipped, nullptr)) {
                        extract = true;
                    } else {
                        reportCreateFailure(destName);
                    }
                }
            }
        }
    }

afterCreate:
    // In a solid archive, a file that will not be written is still decoded as a skipped test, to
    // keep the stream in step. In other archives it is passed over.
    if (!extract && archive.solid) {
        skipSolid = true;
        test = true;
        extract = true;
    } else if (!extract) {
        goto finished;
    }
    if (skipSolid) test = true;
    if (!skipSolid) {
        if (output.isDevice()) {
            reportError(uiText(MsgDeviceOutput));
            fatalWriteError(destName);
        }
        filesExtracted++;
    }

    prepareForFile(&archive, &output, header.packSize, test, skipSolid,
                   (header.flags & kFileEncrypted) ? 1 : 0);
    // A file that one write makes gets its space in one piece anyway: pre-sizing would only
    // cost calls.
    if (!test && !archive.brokenHeader && header.unpSize > kPresizeMinimum &&
        header.packSize > header.unpSize / 2048 &&
        (header.unpSize < 100000000 || archiveLength > header.packSize)) {
        output.setLength(static_cast<int64_t>(header.unpSize));
    }
    if ((header.flags & kFileSplitBefore) == 0) {
        if (header.method == kMethodStored) {
            copyStored(header.unpSize);
        } else {
            decoder->destSize = header.unpSize;
            decoder->unpack(header.unpVer, (header.flags & kFileSolid) != 0);
        }
    }

    if (!skipSolid) {
        // The bytes made must be as many as the header says (unless it says the size was
        // unknown): data that end early would leave the pre-sized file padded with zeros
        // behind a CRC that matches what was made.
        const bool sizeWrong = unpackedSize != header.unpSize && header.unpSize != kUnknownUnpSize;
        // The running CRC is kept uninverted, so it is compared with the inverted header value. An
        // encrypted file is always reported, since nothing decrypts it.
        if (unpackedCrc != ~header.fileCrc || sizeWrong || encrypted) {
            reportError(uiText(encrypted ? MsgCrcEncrypted : MsgCrcError), archivedName);
            broken = true;
            setExitCode(ExitCode::CrcError);
        }
        // A broken file gets neither time nor attributes. hasAttributes is asked before the close,
        // so attributes are set by name only when they differ.
        if (!test && !broken) {
            output.setTimes(settings.setModifiedTime ? &header.modified : nullptr, nullptr,
                            nullptr);
            // A new file mostly has the archived attributes already; setting them by name
            // would open it once more.
            const bool attributesSet = output.hasAttributes(header.attributes);
            output.close();
            if (!attributesSet) output.setAttributes(header.attributes);
        }
    }

finished:
    // Only headers that reach this point count toward the masks. Folders and entries that returned
    // early above do not.
    if (matched) matchedFiles++;
    // A missing next volume ends the archive. Otherwise the walk goes on: every path that reaches
    // here in a solid archive has extract set.
    if (nextVolumeMissing) return false;
    return extract || !archive.solid || skipSolid;
}
