// A program for the end-to-end tests that installers start: it appends one line to the
// file named by KIVPROBE_LOG with its command line, current folder, the "sfxname"
// variable and whether payload.txt is in its folder. With the argument "slow" it first
// waits two seconds, so that a caller that does not wait for it would get ahead.
#include <stdio.h>
#include <string.h>
#include <windows.h>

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
    fprintf(f, "cmd=%s|cwd=%s|sfx=%s|payload=%s\n", line, folder, sfxname, payload ? "yes" : "no");
    fclose(f);
    return 0;
}
