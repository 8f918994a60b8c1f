// Loads a library by its bare name, as a careless program would: the control that shows a
// planted library would be picked up. Usage: load_by_name.exe NAME; exit 0 when loaded.
#include <windows.h>

int main(int argc, char** argv) { return argc == 2 && LoadLibraryA(argv[1]) != nullptr ? 0 : 1; }
