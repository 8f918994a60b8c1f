// kivpack create: packs files and folders into an archive or an installer.
#pragma once

// Runs the command with the arguments after "create"; returns the exit code.
int createCommand(int argc, char** argv);
