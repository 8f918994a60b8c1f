// Where kivpack finds the stub it was installed with, for `create --installer`.
#pragma once

#include <string>
#include <vector>

// The places to look, in order, for kivpack running as `executable`: `environment`
// ($KIVSFX_STUB) alone when it is set, else share/kivsfx/kivsfx.exe beside kivpack's bin/
// folder, then kivsfx.exe in kivpack's own folder (the Windows layout).
std::vector<std::string> stubCandidates(const std::string& executable, const char* environment);

// The first candidate that exists, or empty with `searched` naming every place looked at.
std::string findInstalledStub(std::string* searched);
