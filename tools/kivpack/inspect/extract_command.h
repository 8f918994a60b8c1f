// kivpack extract: the payload of an archive or installer, written by the installer's own
// extraction without running the installer.
#pragma once

// Runs `kivpack extract` with the arguments after the command word; the exit code.
int ExtractCommand(int argc, char** argv);
