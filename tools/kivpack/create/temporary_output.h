// The output of kivpack create, written under a temporary name (OUT.kivpack-tmp) and renamed
// to its own at the end, so that a failure never leaves a half archive under that name. An
// interruption removes the temporary file too: SIGINT, SIGTERM and SIGHUP on POSIX; Ctrl+C,
// Ctrl+Break and the closing of the console on Windows. The creation and the interruption
// are per platform (temporary_output_posix.cpp, _win32.cpp), the end in temporary_output.cpp.
#pragma once

#include <stdio.h>

#include <string>

class TemporaryOutput {
public:
    explicit TemporaryOutput(const std::string& outputName)
        : output(outputName), temporary(outputName + ".kivpack-tmp") {}
    ~TemporaryOutput() { discard(); }
    TemporaryOutput(const TemporaryOutput&) = delete;
    TemporaryOutput& operator=(const TemporaryOutput&) = delete;

    // Creates the temporary file, executable (as the umask allows) when `executable`; null
    // with errno set when it cannot be created. Only one output may be open at a time.
    FILE* create(bool executable);
    // Closes the file and gives it the output's name, replacing a file of that name; false
    // with errno set, the temporary file removed, when either fails.
    bool commit();
    // Closes and removes the temporary file, if any.
    void discard();

private:
    // Per platform: the interruption no longer removes the temporary file; the error of a
    // failed fclose as errno; the temporary file renamed to the output's name over any file
    // there, 0 or the errno of the failure; the temporary file deleted.
    static void disarm();
    static int closeError();
    static int replaceOutput(const std::string& from, const std::string& to);
    static void removeTemporary(const std::string& name);

    std::string output;
    std::string temporary;
    FILE* file = nullptr;
};
