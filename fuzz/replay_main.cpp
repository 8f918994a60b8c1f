// Runs a fuzz target over the files of its seed corpus (files or folders as arguments), so
// that the normal test build replays every corpus under CTest.
#include <dirent.h>
#include <stdint.h>
#include <stdio.h>
#include <sys/stat.h>

#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

int gRuns = 0;

bool runFile(const std::string& path) {
    FILE* f = fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    std::vector<uint8_t> bytes;
    uint8_t buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), f)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + n);
    fclose(f);
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    gRuns++;
    return true;
}

bool runPath(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return false;
    if (!S_ISDIR(st.st_mode)) return runFile(path);
    DIR* dir = opendir(path.c_str());
    if (dir == nullptr) return false;
    bool ok = true;
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        ok = runPath(path + "/" + name) && ok;
    }
    closedir(dir);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    bool ok = true;
    for (int i = 1; i < argc; i++) ok = runPath(argv[i]) && ok;
    printf("replayed %d inputs\n", gRuns);
    return ok && gRuns > 0 ? 0 : 1;
}
