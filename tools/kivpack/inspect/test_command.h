// kivpack test: decodes every file with the installer's own code and checks it.
#pragma once

// Runs `kivpack test` with the arguments after the command word; the exit code.
int testCommand(int argc, char** argv);
