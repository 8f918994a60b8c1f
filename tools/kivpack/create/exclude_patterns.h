// The --exclude patterns of kivpack create: shell globs over the paths relative to -C.
#pragma once

#include <string>
#include <vector>

// Whether `text` matches the shell glob `pattern` as fnmatch with FNM_PATHNAME does:
// '*' any run and '?' any one character, neither matching '/'; '[...]' a set (ranges,
// '!' or '^' inverts); '\' takes the next character as it is.
bool globMatches(const std::string& pattern, const std::string& text);

class ExcludePatterns {
public:
    void add(const std::string& pattern);
    // Whether the file or folder at `path` (relative to -C, '/' between names) is left out,
    // and so a folder's contents with it. A pattern with a '/' inside is matched against
    // the whole path, one without against the entry's own name at any depth; a pattern
    // ending in '/' matches folders only.
    bool excludes(const std::string& path, bool isFolder) const;

private:
    struct Pattern {
        std::string glob;
        bool wholePath = false;
        bool foldersOnly = false;
    };
    std::vector<Pattern> patterns;
};
