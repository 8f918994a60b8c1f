// A program for the end-to-end tests that installers start: it appends one line to the
// file named by KIVPROBE_LOG with its command line, current folder, the "sfxname"
// variable and whether payload.txt is in its folder. With the argument "slow" it first
// waits two seconds, so that a caller that does not wait for it would get ahead. With
// "acl" the line ends with the access list of its folder (as SDDL).
#include <windows.h>
#include <sddl.h>
#include <stdio.h>
#include <string.h>

int main() {
    const char* line = GetCommandLineA();
    if (strstr(line, "slow") != nullptr) Sleep(2000);
    char folder[MAX_PATH] = "", sfxname[MAX_PATH] = "", log[MAX_PATH] = "";
    GetCurrentDirectoryA(MAX_PATH, folder);
    GetEnvironmentVariableA("sfxname", sfxname, MAX_PATH);
    if (GetEnvironmentVariableA("KIVPROBE_LOG", log, MAX_PATH) == 0) return 2;
    const bool payload = GetFileAttributesA("payload.txt") != INVALID_FILE_ATTRIBUTES;
    FILE* f = fopen(log, "a");
    if (f == nullptr) return 3;
    char* acl = nullptr;
    if (strstr(line, "acl") != nullptr) {
        static char descriptor[8192];
        DWORD size = 0;
        if (GetFileSecurityA(folder, DACL_SECURITY_INFORMATION, descriptor, sizeof descriptor,
                             &size)) {
            ConvertSecurityDescriptorToStringSecurityDescriptorA(
                descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &acl, nullptr);
        }
    }
    fprintf(f, "cmd=%s|cwd=%s|sfx=%s|payload=%s%s%s\n", line, folder, sfxname,
            payload ? "yes" : "no", acl != nullptr ? "|dacl=" : "", acl != nullptr ? acl : "");
    fclose(f);
    return 0;
}
