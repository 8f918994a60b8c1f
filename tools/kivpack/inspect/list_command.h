// kivpack list: the entries of an archive or installer.
#pragma once

// Runs `kivpack list` with the arguments after the command word; the exit code.
int listCommand(int argc, char** argv);
