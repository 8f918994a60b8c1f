/*
 * Checks each component of a set of relative paths against the Windows naming rules and, when
 * asked, rewrites the paths in place into names Windows accepts. WindowsNameCheck::run splits the
 * paths into a tree of Node, one per component, and walkBlocks visits each folder's children in
 * byte order. WindowsNameFault names a component's fault, validWindowsName repairs it, and
 * windowsCaseKey folds case so that names Windows sees as one are caught. Clashing names get a
 * "~N" suffix, findings collect in found, and every path index stored in a node is overwritten
 * with that node's resulting path.
 */
#include "tools/kivpack/create/windows_name_check.h"

#include <stdint.h>
#include <string.h>

#include <map>
#include <set>

namespace {

constexpr char kBadCharacters[] = "<>:\"|?*\\";
// nextCodePoint returns this for a bad sequence; it lies above 0x10FFFF, so no accepted code point
// can equal it.
constexpr uint32_t kNotUtf8 = 0xFFFFFFFF;

// Characters Windows refuses in a name: controls, <>:"|?* and the backslash.
bool isBadCharacter(uint32_t c) {
    return c < 32 || (c < 128 && strchr(kBadCharacters, static_cast<int>(c)) != nullptr);
}

// The code point at `at`, moving `at` past it; kNotUtf8 (one byte consumed) for bytes
// that are no shortest-form UTF-8.
uint32_t nextCodePoint(const std::string& s, size_t& at) {
    const uint8_t c = static_cast<uint8_t>(s[at++]);
    if (c < 0x80) return c;
    int more;
    uint32_t cp;
    // Lead bytes 0xC0 and 0xC1 could only start overlong two-byte forms, and 0xF5 up would pass
    // 0x10FFFF. Those leads and stray continuation bytes 0x80..0xBF all fall to the else branch.
    if (c >= 0xC2 && c <= 0xDF) {
        more = 1;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        more = 2;
        cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        more = 3;
        cp = c & 0x07;
    } else {
        return kNotUtf8;
    }
    // `at` moves past the continuation bytes only on success, so a broken sequence consumes just
    // its lead byte and each following byte is judged on its own; a truncated "\xE2\x82" gives two
    // kNotUtf8.
    size_t next = at;
    for (int k = 0; k < more; k++, next++) {
        if (next >= s.size() || (static_cast<uint8_t>(s[next]) & 0xC0) != 0x80) return kNotUtf8;
        cp = cp << 6 | (static_cast<uint8_t>(s[next]) & 0x3F);
    }
    static const uint32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
    // kSmallest[more] is the least value a sequence of that length may carry, so E0 80 80 (value
    // 0) is refused as overlong; UTF-16 surrogates are refused too.
    if (cp < kSmallest[more] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return kNotUtf8;
    at = next;
    return cp;
}

// Writes the shortest UTF-8 form; it is only fed upperCase results of decoded code points, all at
// most 0x10FFFF.
void appendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | cp >> 6));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | cp >> 12));
        out.push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | cp >> 18));
        out.push_back(static_cast<char>(0x80 | (cp >> 12 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Folds the letters the key compares to their capitals; anything else, including letters of other
// scripts, is returned unchanged, so names differing only there count as different.
uint32_t upperCase(uint32_t c) {
    if (c >= 'a' && c <= 'z') return c - 32;
    // Latin-1 small letters sit 32 above their capitals; 0xF7 has no case and is excluded, and the
    // capital of 0xFF lies outside the block.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;
    if (c == 0xFF) return 0x178;
    // Latin Extended-A pairs: the capital first, except in the two runs where it is second.
    // The dotless and dotted i (0x130, 0x131) and 0x149 have no case partner.
    const bool oddPairs = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    if ((c >= 0x100 && c <= 0x177 && c != 0x130 && c != 0x131 && c != 0x149) || oddPairs) {
        // Worked: 0x101 is odd outside the odd runs, so it becomes 0x100; 0x13A is even inside the
        // first odd run, so it becomes 0x139; capitals come back as they are.
        return (c & 1) == (oddPairs ? 0u : 1u) ? c - 1 : c;
    }
    if (c == 0x3C2) return 0x3A3;  // final sigma
    // Greek and Cyrillic small letters map by fixed distances to their capitals; the accented
    // Greek vowels and the Cyrillic 0x450 row lie at other distances, hence the separate cases.
    if (c >= 0x3B1 && c <= 0x3CB) return c - 32;
    if (c == 0x3AC) return 0x386;
    if (c >= 0x3AD && c <= 0x3AF) return c - 37;
    if (c == 0x3CC) return 0x38C;
    if (c == 0x3CD || c == 0x3CE) return c - 63;
    if (c >= 0x430 && c <= 0x44F) return c - 32;
    if (c >= 0x450 && c <= 0x45F) return c - 80;
    return c;
}

// The part before the first dot, without trailing blanks: what Windows compares with the
// device names.
bool isReservedDeviceName(const std::string& name) {
    // Without a dot, find gives npos and substr keeps the whole name. Only ASCII is upper-cased,
    // so the superscript bytes reach the comparison unchanged. Example: "com1 .txt" gives the stem
    // "COM1" and is reserved.
    std::string stem = name.substr(0, name.find('.'));
    while (!stem.empty() && stem.back() == ' ') stem.pop_back();
    std::string upper;
    for (char c : stem) upper.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c);
    if (upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL") return true;
    // A stem shorter than three bytes fails both compares and returns here, so substr(3) below
    // never starts past the end; "COM" alone leaves an empty number and is not reserved.
    if (upper.compare(0, 3, "COM") != 0 && upper.compare(0, 3, "LPT") != 0) return false;
    const std::string number = upper.substr(3);
    // 1 to 9, and the superscript digits 1, 2, 3 that Windows reads as them.
    return (number.size() == 1 && number[0] >= '1' && number[0] <= '9') || number == "\xC2\xB9" ||
           number == "\xC2\xB2" || number == "\xC2\xB3";
}

// "name~2.ext": the suffix before the extension (a leading dot starts no extension).
std::string withSuffix(const std::string& name, int number) {
    const std::string suffix = "~" + std::to_string(number);
    const size_t dot = name.rfind('.');
    // Worked: "Readme.txt" with 2 gives "Readme~2.txt", "a.tar.gz" gives "a.tar~2.gz", while
    // ".profile" and "Makefile" take the suffix at the end.
    if (dot == std::string::npos || dot == 0) return name + suffix;
    return name.substr(0, dot) + suffix + name.substr(dot);
}

// One level of the path tree; a name that is both a given path and a folder of other paths is a
// single node with both paths and children.
struct Node {
    std::map<std::string, Node> children;  // by name, in byte order
    // More than one index when the same path is given twice; all of them are rewritten together.
    std::vector<size_t> paths;             // the indexes of the paths that end here
};

// Handles one folder's children, then recurses into each. oldPrefix builds the path as given, for
// findings; newPrefix builds the path after any renaming; below the root both end in '/'.
void walkBlocks(const Node& node, const std::string& oldPrefix, const std::string& newPrefix,
                bool rename, std::vector<std::string>& paths,
                std::vector<WindowsNameCheck::Finding>& found) {
    struct Child {
        const std::string* name;
        const Node* node;
        const char* fault;
        std::string valid;  // the name, renamed when that is asked for
        const std::string* clashesWith = nullptr;
    };
    std::vector<Child> children;
    for (const auto& c : node.children) {
        const char* fault = WindowsNameFault(c.first);
        children.push_back({&c.first, &c.second, fault,
                            rename && fault != nullptr ? validWindowsName(c.first) : c.first});
    }
    // Of the names that are one to Windows, the first valid one keeps its name, or the first
    // repaired one where none was valid.
    std::map<std::string, const std::string*> owner;
    std::set<std::string> taken;
    // Valid names claim their keys in the first pass, so a repaired name never takes a key from a
    // name that was already valid: with renaming, "a_b" keeps its name and "a:b", repaired to
    // "a_b", clashes with it. Among equals the map's byte order decides, so "README" owns the key
    // before "readme".
    for (bool validPass : {true, false}) {
        for (Child& c : children) {
            if ((c.fault == nullptr) != validPass) continue;
            const std::string key = windowsCaseKey(c.valid);
            const auto first = owner.emplace(key, c.name);
            if (first.second) {
                // taken holds every owner's key and grows with each suffix handed out, so a
                // suffixed name meets neither an owner nor an earlier suffixed name.
                taken.insert(key);
            } else {
                c.clashesWith = first.first->second;
            }
        }
    }
    for (Child& c : children) {
        std::string problem = c.fault != nullptr ? c.fault : "";
        if (c.clashesWith != nullptr) {
            if (rename) {
                int n = 2;
                while (!taken.insert(windowsCaseKey(withSuffix(c.valid, n))).second) n++;
                c.valid = withSuffix(c.valid, n);
            }
            // A repaired name that meets another is one finding, renamed once.
            if (c.fault == nullptr) {
                problem = "differs only in letter case from " + oldPrefix + *c.clashesWith;
            }
        }
        if (!problem.empty()) {
            found.push_back({oldPrefix + *c.name, problem, rename ? newPrefix + c.valid : ""});
        }
        // Paths ending at this child are rewritten whether or not its name changed.
        for (size_t p : c.node->paths) paths[p] = newPrefix + c.valid;
        walkBlocks(*c.node, oldPrefix + *c.name + "/", newPrefix + c.valid + "/", rename, paths,
                   found);
    }
}

}  // namespace

const char* WindowsNameFault(const std::string& name) {
    // The first offending code point decides the message; the backslash and control characters are
    // tested before isBadCharacter, which also covers them, so that each gets its own message.
    for (size_t at = 0; at < name.size();) {
        const uint32_t c = nextCodePoint(name, at);
        if (c == kNotUtf8) return "bytes that are no UTF-8";
        if (c == '\\') return "a backslash in the name";
        if (c < 32) return "a control character in the name";
        if (isBadCharacter(c)) return "a character of <>:\"|?* in the name";
    }
    // The device-name and trailing checks run only once every character has passed.
    if (isReservedDeviceName(name)) return "a reserved device name";
    if (!name.empty() && (name.back() == '.' || name.back() == ' ')) {
        return "ends in a dot or blank";
    }
    return nullptr;
}

std::string validWindowsName(const std::string& name) {
    std::string out;
    for (size_t at = 0; at < name.size();) {
        const size_t start = at;
        const uint32_t c = nextCodePoint(name, at);
        // Each invalid byte and each bad ASCII character is one byte replaced by one '_'.
        if (c == kNotUtf8 || isBadCharacter(c)) {
            out.push_back('_');
        } else {
            out.append(name, start, at - start);
        }
    }
    if (isReservedDeviceName(out)) {
        const size_t dot = out.find('.');
        // The '_' goes before the first dot, breaking the stem: "con.txt" becomes "con_.txt" and
        // "COM1" becomes "COM1_".
        out.insert(dot == std::string::npos ? out.size() : dot, "_");
    }
    // Worked: "a." becomes "a._" and "b " becomes "b _".
    if (!out.empty() && (out.back() == '.' || out.back() == ' ')) out.push_back('_');
    return out;
}

std::string windowsCaseKey(const std::string& name) {
    std::string key;
    for (size_t at = 0; at < name.size();) {
        const size_t start = at;
        const uint32_t c = nextCodePoint(name, at);
        // Bytes that are no UTF-8 are copied raw into the key, so names whose bad bytes differ
        // keep different keys.
        if (c == kNotUtf8) {
            key.append(name, start, at - start);
        } else {
            appendUtf8(key, upperCase(c));
        }
    }
    return key;
}

void WindowsNameCheck::run(std::vector<std::string>& paths, bool rename) {
    found.clear();
    Node root;
    for (size_t i = 0; i < paths.size(); i++) {
        Node* node = &root;
        // `<=` makes a trailing or doubled slash yield an empty component: "a/" becomes "a" then
        // "".
        for (size_t start = 0; start <= paths[i].size();) {
            size_t slash = paths[i].find('/', start);
            if (slash == std::string::npos) slash = paths[i].size();
            node = &node->children[paths[i].substr(start, slash - start)];
            start = slash + 1;
        }
        node->paths.push_back(i);
    }
    // The splitting loop runs at least once per path, so every path ends below the root and
    // walkBlocks starts from the root's children.
    walkBlocks(root, "", "", rename, paths, found);
}
