// The temporary folder of TempMode: "KivSFX" and a number in the system's temporary
// folder. The run makes it itself, in one call, when the installation starts, holds it
// until it is removed, and writes nothing by name while its name leads anywhere else.
#pragma once

#include "base/os.h"

struct RunState;

// The name with the number `number` in the temporary folder `temp` (1024 bytes).
void tempFolderName(const char* temp, int number, char* out);
// The first name, from number 0 on, that does not exist yet; its number.
int chooseTempFolderName(char* out);
// Makes the folder with the first number from `*number` on whose name does not exist (a
// name that exists or appears meanwhile is passed over) and holds it in `hold`; its number
// goes into `*number`, its name into `out` (1024 bytes). False when none can be made.
bool createTempFolder(int* number, char* out, os::HeldFolder* hold);
// Whether the folder the run made still stands under its name. The first time it does
// not, the log says so and the exit code becomes 9; during the installation the run then
// stops at once. The platform's guard of changes by name while the folder is in use
// (guardTempFolder, app/run_hooks.h).
bool tempFolderIntact(RunState& run);
