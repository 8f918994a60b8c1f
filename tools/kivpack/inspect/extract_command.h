// kivpack extract: the payload of an archive or installer, written by the installer's own
// extraction without running the installer.
#pragma once

// Runs `kivpack extract` with the arguments after the command word; the exit code.
int extractCommand(int argc, char** argv);
