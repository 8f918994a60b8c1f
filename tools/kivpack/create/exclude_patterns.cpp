/*
 * Decides which paths --exclude leaves out. add turns each pattern into a glob and two flags, and
 * excludes tries each stored pattern against the whole relative path or the last name, stopping at
 * the first hit. Matching walks pattern and text together and recurses only for '*'.
 */
#include "tools/kivpack/create/exclude_patterns.h"

namespace {

// One character of UTF-8: a lead byte and the continuation bytes after it.
const char* NextCharacter(const char* s) {
    // Steps past the lead byte, then over each byte of the form 10xxxxxx, so '?' and '*' move by
    // one whole UTF-8 character.
    s++;
    while ((static_cast<unsigned char>(*s) & 0xC0) == 0x80) s++;
    return s;
}

// The set at `p` (just past '['): whether `c` is in it; `end` is set past the closing ']'.
// False with `end` null when there is no closing ']': the '[' is then an ordinary character.
bool inSet(const char* p, unsigned char c, const char*& end) {
    end = nullptr;
    const bool invert = *p == '!' || *p == '^';
    if (invert) p++;
    bool found = false;
    // The loop runs at least once, so a ']' right after '[' or '!' is a member: "[]a]" holds ']'
    // and 'a'.
    for (bool first = true; first || *p != ']'; first = false) {
        if (*p == 0 || *p == '/') return false;
        unsigned char low = static_cast<unsigned char>(*p++);
        if (low == '\\' && *p != 0) low = static_cast<unsigned char>(*p++);
        unsigned char high = low;
        // A '-' just before ']' or the end is a member itself: "[a-]" holds 'a' and '-'.
        if (*p == '-' && p[1] != ']' && p[1] != 0) {
            p++;
            high = static_cast<unsigned char>(*p++);
            if (high == '\\' && *p != 0) high = static_cast<unsigned char>(*p++);
        }
        if (c >= low && c <= high) found = true;
    }
    end = p + 1;
    return found != invert;
}

bool Match(const char* p, const char* s) {
    while (*p != 0) {
        switch (*p) {
            case '?':
                if (*s == 0 || *s == '/') return false;
                p++;
                s = NextCharacter(s);
                break;
            case '*':
                while (*p == '*') p++;
                for (;;) {
                    if (Match(p, s)) return true;
                    if (*s == 0 || *s == '/') return false;
                    s = NextCharacter(s);
                }
            case '[': {
                const char* end;
                const bool in = inSet(p + 1, static_cast<unsigned char>(*s), end);
                if (end != nullptr) {
                    if (*s == 0 || *s == '/' || !in) return false;
                    p = end;
                    s++;
                    break;
                }
                // An unclosed '[' matches only a literal '['.
                if (*s != '[') return false;
                p++;
                s++;
                break;
            }
            case '\\':
                // A trailing '\' has nothing to escape, so it matches a backslash.
                if (p[1] != 0) p++;
                [[fallthrough]];
            default:
                if (*p != *s) return false;
                p++;
                s++;
        }
    }
    return *s == 0;
}

}  // namespace

bool globMatches(const std::string& pattern, const std::string& text) {
    return Match(pattern.c_str(), text.c_str());
}

void ExcludePatterns::add(const std::string& pattern) {
    Pattern p;
    p.glob = pattern;
    // Trailing slashes make a pattern match folders only; a lone "/" is kept.
    while (p.glob.size() > 1 && p.glob.back() == '/') {
        p.glob.pop_back();
        p.foldersOnly = true;
    }
    // This is decided before a leading "/" is stripped. So "/build" matches only "build" at the
    // top, while "build" matches that name at any depth.
    p.wholePath = p.glob.find('/') != std::string::npos;
    // A leading "/" or "./" anchors the pattern at -C, where every whole path starts.
    while (p.glob.rfind("./", 0) == 0) p.glob.erase(0, 2);
    while (p.glob.size() > 1 && p.glob[0] == '/') p.glob.erase(0, 1);
    patterns.push_back(p);
}

bool ExcludePatterns::excludes(const std::string& path, bool isFolder) const {
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    for (const Pattern& p : patterns) {
        if (p.foldersOnly && !isFolder) continue;
        if (globMatches(p.glob, p.wholePath ? path : name)) return true;
    }
    return false;
}
