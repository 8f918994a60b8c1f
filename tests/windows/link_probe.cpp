// Reads a shell link back for the end-to-end tests: linkprobe LINK.lnk prints its target,
// arguments, description, icon location and working folder, one per line.
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <stdio.h>

int main(int argc, char** argv) {
    // Each failure point has its own exit code, 2 to 5, so the test driver can tell where reading
    // the link stopped.
    if (argc != 2) return 2;
    CoInitialize(nullptr);
    IShellLinkA* link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                reinterpret_cast<void**>(&link)))) {
        return 3;
    }
    IPersistFile* file = nullptr;
    if (FAILED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) return 4;
    WCHAR wide[MAX_PATH];
    // IPersistFile::Load takes a wide path, so the argument is converted from the ANSI code page
    // first.
    MultiByteToWideChar(CP_ACP, 0, argv[1], -1, wide, MAX_PATH);
    if (FAILED(file->Load(wide, STGM_READ))) return 5;
    char text[MAX_PATH];
    int icon = 0;
    WIN32_FIND_DATAA data;
    // Each buffer is emptied before its getter, so a getter that writes nothing prints an empty
    // value instead of the previous field's text.
    text[0] = 0;
    link->GetPath(text, MAX_PATH, &data, 0);
    printf("target=%s\n", text);
    text[0] = 0;
    link->GetArguments(text, MAX_PATH);
    printf("arguments=%s\n", text);
    text[0] = 0;
    link->GetDescription(text, MAX_PATH);
    printf("description=%s\n", text);
    text[0] = 0;
    link->GetIconLocation(text, MAX_PATH, &icon);
    printf("icon=%s,%d\n", text, icon);
    text[0] = 0;
    link->GetWorkingDirectory(text, MAX_PATH);
    printf("folder=%s\n", text);
    // Interfaces are released before COM is shut down; the early error returns skip this cleanup
    // and exit directly.
    file->Release();
    link->Release();
    CoUninitialize();
    return 0;
}
