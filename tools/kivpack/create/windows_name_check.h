// Names that Windows cannot create, found in the relative paths of a tree before they are
// packed: the installer would lose or change them. Refused by default, or renamed.
#pragma once

#include <string>
#include <vector>

// What keeps one name (a single path component, UTF-8) from existing on Windows: a
// backslash, a character of <>:"|?* or a control character, bytes that are no UTF-8, a
// reserved device name (CON, PRN, AUX, NUL, COM1..COM9, LPT1..LPT9 with any extension, in
// any case), a trailing dot or blank. Null when the name is valid.
const char* WindowsNameFault(const std::string& name);

// The name made valid: each bad character or byte becomes '_', and '_' follows a reserved
// device name's stem and a trailing dot or blank. A valid name is returned unchanged.
std::string validWindowsName(const std::string& name);

// Names with the same key are one name to Windows: the upper case of ASCII and of the
// Latin, Greek and Cyrillic letters.
std::string windowsCaseKey(const std::string& name);

class WindowsNameCheck {
public:
    struct Finding {
        std::string path;     // the offending relative path as found ('/' between names)
        std::string problem;  // what is wrong with it
        std::string renamed;  // its new path, when renaming
    };

    // Checks relative paths ('/' between names, folders implied by their contents). With
    // `rename`, each path becomes its valid form: bad names as validWindowsName makes them,
    // and of names that differ only in case in one folder the first (by bytes) kept, the
    // others given a "~2", "~3" ... suffix before their extension.
    void run(std::vector<std::string>& paths, bool rename);

    const std::vector<Finding>& findings() const { return found; }

private:
    std::vector<Finding> found;
};
