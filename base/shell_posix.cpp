// Shell folders and links: the special folders are those of the desktop conventions, a
// link is a desktop entry, and nothing is deleted at restart.
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>

#include "base/os.h"
#include "base/os_posix_internal.h"

using namespace os::posix_internal;

namespace {

// Quotes a desktop-entry Exec argument.
void appendExecQuoted(char* out, size_t capacity, const char* text) {
    size_t n = strlen(out);
    // Each byte may need two places, and the closing quote and terminator one each, hence `n + 3`;
    // text that does not fit is cut. `a$b` becomes `"a\$b"`.
    if (n + 1 < capacity) out[n++] = '"';
    for (const char* p = text; *p && n + 3 < capacity; p++) {
        if (strchr("\"`$\\", *p) != nullptr) out[n++] = '\\';
        out[n++] = *p;
    }
    if (n + 1 < capacity) out[n++] = '"';
    out[n] = 0;
}

}  // namespace

namespace os {

bool SpecialFolderPath(int folder, char* out, uint32_t capacity) {
    const char* home = getenv("HOME");
    const char* data = getenv("XDG_DATA_HOME");
    const char* config = getenv("XDG_CONFIG_HOME");
    const char* desktop = getenv("XDG_DESKTOP_DIR");
    char path[PATH_MAX];
    // Each XDG variable is used only when it holds an absolute path; otherwise the folder is built
    // under HOME, and without an absolute HOME there is no folder.
    if (folder == kFolderDesktop && desktop != nullptr && desktop[0] == '/') {
        snprintf(path, sizeof path, "%s", desktop);
    } else if ((folder == kFolderPrograms || folder == kFolderStartMenu) && data != nullptr &&
               data[0] == '/') {
        snprintf(path, sizeof path, "%s/applications", data);
    } else if (folder == kFolderStartup && config != nullptr && config[0] == '/') {
        snprintf(path, sizeof path, "%s/autostart", config);
    } else if (home == nullptr || home[0] != '/') {
        return false;
    } else if (folder == kFolderDesktop) {
        snprintf(path, sizeof path, "%s/Desktop", home);
    } else if (folder == kFolderPrograms || folder == kFolderStartMenu) {
        snprintf(path, sizeof path, "%s/.local/share/applications", home);
    } else if (folder == kFolderStartup) {
        snprintf(path, sizeof path, "%s/.config/autostart", home);
    } else {
        return false;
    }
    // The path found is converted into `out` by `NarrowFromSystem`, which also gives the result.
    return NarrowFromSystem(path, out, capacity);
}

bool WriteShellLink(const char* target, const char* linkPath, const char* description,
                    const char* arguments, const char* iconLocation, const char* workingFolder) {
    // The link becomes a desktop entry beside where the shell link would be.
    char link[PATH_MAX];
    if (!SystemName(linkPath, nullptr, link, sizeof link)) return false;
    const size_t length = strlen(link);
    // A `.lnk` ending in any case is dropped and `.desktop` takes its place:
    // `/home/u/Desktop/Tool.lnk` becomes `/home/u/Desktop/Tool.desktop`.
    if (length >= 4 && strcasecmp(link + length - 4, ".lnk") == 0) link[length - 4] = 0;
    // Eight characters of `.desktop` plus the terminator must fit.
    if (strlen(link) + 9 > sizeof link) return false;
    strcat(link, ".desktop");
    char targetPath[PATH_MAX], name[PATH_MAX], text[4096];
    if (!SystemName(target, nullptr, targetPath, sizeof targetPath)) return false;
    const char* slash = strrchr(link, '/');
    const char* nameStart = slash ? slash + 1 : link;
    // The entry's Name is the file name without its eight-character `.desktop` ending, `Tool` in
    // the example above.
    snprintf(name, sizeof name, "%.*s", static_cast<int>(strlen(nameStart) - 8), nameStart);
    FILE* f = fopen(link, "wb");
    if (f == nullptr) return false;
    fprintf(f, "[Desktop Entry]\nType=Application\nName=%s\n", name);
    char exec[8192] = "Exec=";
    appendExecQuoted(exec, sizeof exec, targetPath);
    // Arguments follow the quoted target, joined by one space unless they already start with one;
    // they are not quoted here.
    if (arguments != nullptr && Utf8FromAnsi(arguments, text, sizeof text)) {
        snprintf(exec + strlen(exec), sizeof exec - strlen(exec), "%s%s", text[0] == ' ' ? "" : " ",
                 text);
    }
    fprintf(f, "%s\n", exec);
    // The remaining keys are written only when given and convertible; a failed conversion just
    // leaves that key out.
    if (description != nullptr && Utf8FromAnsi(description, text, sizeof text)) {
        fprintf(f, "Comment=%s\n", text);
    }
    if (iconLocation != nullptr && SystemName(iconLocation, nullptr, text, sizeof text)) {
        fprintf(f, "Icon=%s\n", text);
    }
    if (workingFolder != nullptr && SystemName(workingFolder, nullptr, text, sizeof text)) {
        fprintf(f, "Path=%s\n", text);
    }
    const bool ok = fclose(f) == 0;
    // The entry is marked executable; whether `chmod` succeeds does not change the result.
    chmod(link, 0755);
    return ok;
}

// Nothing watches folders here, so there is no one to tell.
void NotifyFolderChanged(const char* /*folder*/) {}

// There is no deletion at restart here; false tells the caller the name stays.
bool DeleteAtRestart(const char* /*name*/) { return false; }

}  // namespace os
