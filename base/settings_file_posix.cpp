// The settings store: there is no registry here, settings live in a small text file, one
// value per line.
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>

#include "base/os.h"

namespace {

// The settings file: one value per line, "ROOT\key<TAB>name<TAB>value".
bool settingsFile(char* out, size_t capacity) {
    // KIVSFX_SETTINGS names the file directly and overrides both folder rules.
    if (const char* path = getenv("KIVSFX_SETTINGS")) {
        snprintf(out, capacity, "%s", path);
        return true;
    }
    const char* config = getenv("XDG_CONFIG_HOME");
    const char* home = getenv("HOME");
    // XDG_CONFIG_HOME counts only when absolute; otherwise HOME is used, and without HOME there is
    // no file.
    if (config != nullptr && config[0] == '/') {
        snprintf(out, capacity, "%s/kivsfx/settings", config);
    } else if (home != nullptr) {
        snprintf(out, capacity, "%s/.config/kivsfx/settings", home);
    } else {
        return false;
    }
    return true;
}

// The whole settings file in a heap text (empty when missing); null on failure.
char* readWholeFile(const char* path) {
    FILE* f = fopen(path, "rb");
    // One byte is always kept free for the terminator. When the buffer is full it doubles: 4096,
    // 8192 and so on.
    size_t size = 0, capacity = 4096;
    char* text = static_cast<char*>(malloc(capacity));
    if (text == nullptr) {
        if (f) fclose(f);
        return nullptr;
    }
    if (f != nullptr) {
        size_t n;
        while ((n = fread(text + size, 1, capacity - size - 1, f)) > 0) {
            size += n;
            if (capacity - size - 1 == 0) {
                char* bigger = static_cast<char*>(realloc(text, capacity * 2));
                // Without more memory, reading stops and the text read so far is returned.
                if (bigger == nullptr) break;
                text = bigger;
                capacity *= 2;
            }
        }
        fclose(f);
    }
    text[size] = 0;
    return text;
}

void settingsPrefix(os::SettingsRoot root, const char* key, const char* name, char* out,
                    size_t capacity) {
    // For CurrentUser, key `Software\X` and name `Path`, the prefix is
    // `HKCU\Software\X<TAB>Path<TAB>`; the value follows the second tab.
    snprintf(out, capacity, "%s\\%s\t%s\t", root == os::SettingsRoot::CurrentUser ? "HKCU" : "HKLM",
             key, name);
}

// Finds the line that starts with `prefix`; its start, or null.
const char* FindSettingLine(const char* text, const char* prefix) {
    const size_t length = strlen(prefix);
    for (const char* line = text; *line;) {
        // Compared without regard to case, and only at line starts, so a prefix inside a value
        // never matches.
        if (strncasecmp(line, prefix, length) == 0) return line;
        const char* end = strchr(line, '\n');
        if (end == nullptr) break;
        line = end + 1;
    }
    return nullptr;
}

}  // namespace

namespace os {

bool ReadSetting(SettingsRoot root, const char* key, const char* name, char* out,
                 uint32_t capacity) {
    char file[PATH_MAX];
    if (!settingsFile(file, sizeof file)) return false;
    char* text = readWholeFile(file);
    if (text == nullptr) return false;
    char prefix[4096];
    settingsPrefix(root, key, name, prefix, sizeof prefix);
    const char* line = FindSettingLine(text, prefix);
    bool found = false;
    if (line != nullptr) {
        // The value runs to the end of its line or of the file, and is cut to `capacity - 1`
        // bytes.
        const char* value = line + strlen(prefix);
        const char* end = strchr(value, '\n');
        size_t length = end ? static_cast<size_t>(end - value) : strlen(value);
        if (length >= capacity) length = capacity - 1;
        memcpy(out, value, length);
        out[length] = 0;
        found = true;
    }
    free(text);
    return found;
}

bool WriteSetting(SettingsRoot root, const char* key, const char* name, const char* value) {
    char file[PATH_MAX];
    if (!settingsFile(file, sizeof file)) return false;
    // The folder of the file, one level, as a user's configuration folder would have it.
    char folder[PATH_MAX];
    snprintf(folder, sizeof folder, "%s", file);
    // Only the last folder is made; its failure, for example because it already exists, is not
    // checked, and opening the file then decides.
    if (char* slash = strrchr(folder, '/'); slash != nullptr && slash != folder) {
        *slash = 0;
        mkdir(folder, 0700);
    }
    char* text = readWholeFile(file);
    if (text == nullptr) return false;
    char prefix[4096];
    settingsPrefix(root, key, name, prefix, sizeof prefix);
    const char* line = FindSettingLine(text, prefix);
    // `rest` is the text after the old line, so the old line is left out when the file is
    // rewritten.
    const char* rest = line;
    if (line != nullptr) {
        const char* end = strchr(line, '\n');
        rest = end ? end + 1 : line + strlen(line);
    }
    char temporary[PATH_MAX + 8];
    snprintf(temporary, sizeof temporary, "%s.new", file);
    // Writes a new file beside the old one and renames it over, so the settings file is replaced
    // whole.
    FILE* f = fopen(temporary, "wb");
    bool ok = f != nullptr;
    if (ok) {
        // The lines before and after the old one are kept in order, and the setting is appended at
        // the end, so a changed setting moves to the last line.
        if (line != nullptr) {
            fwrite(text, 1, static_cast<size_t>(line - text), f);
            fputs(rest, f);
        } else {
            fputs(text, f);
            // A last line without a newline gets one, so the new line starts on its own.
            if (text[0] != 0 && text[strlen(text) - 1] != '\n') fputc('\n', f);
        }
        fprintf(f, "%s%s\n", prefix, value);
        ok = fclose(f) == 0 && rename(temporary, file) == 0;
    }
    free(text);
    return ok;
}

}  // namespace os
