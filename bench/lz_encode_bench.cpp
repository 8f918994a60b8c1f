// Compression speed and ratio of the method-29 encoder per level.
//   lz_encode_bench [-v] [-s] [-mN] [-jN] [-cMB] file...
// Each file is compressed on its own (or all as one solid group with -s) at levels 1-5,
// parsed on N threads (default 1) in chunks of MB megabytes (default 8); -v also decodes
// the output with the test decoder and checks it.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <string>
#include <vector>

#include "bench/read_file.h"
#include "pack/lz_encoder.h"
#include "pack/ref_decoder.h"
#include "pack/worker_pool.h"

int main(int argc, char** argv) {
    bool verify = false, solid = false;
    int onlyLevel = 0, threads = 1;
    size_t chunk = 0;
    std::vector<std::vector<uint8_t>> files;
    std::vector<std::string> names;
    // Arguments may come in any order, and anything that is not a switch is read as a file. -m0 or
    // an unparsable -m means all levels. -c takes fractional megabytes, so -c0.5 gives 524288
    // bytes.
    for (int i = 1; i < argc; i++) {
        if (!strcmp(argv[i], "-v"))
            verify = true;
        else if (!strncmp(argv[i], "-m", 2))
            onlyLevel = atoi(argv[i] + 2);
        else if (!strcmp(argv[i], "-s"))
            solid = true;
        else if (!strncmp(argv[i], "-j", 2))
            threads = atoi(argv[i] + 2);
        else if (!strncmp(argv[i], "-c", 2))
            chunk = size_t(atof(argv[i] + 2) * 1048576);
        else {
            // A file that cannot be read adds empty data, which is still compressed and reported.
            files.push_back(ReadFile(argv[i]));
            names.push_back(argv[i]);
        }
    }
    if (files.empty()) {
        fprintf(stderr, "usage: lz_encode_bench [-v] [-s] [-mN] [-jN] [-cMB] file...\n");
        return 2;
    }
    int failures = 0;
    // One pool serves every level, but the encoder gets it only when more than one thread is asked
    // for.
    WorkerPool pool(threads);
    for (int level = 1; level <= 5; level++) {
        if (onlyLevel && level != onlyLevel) continue;
        LzOptions opt;
        opt.level = level;
        opt.solid = solid;
        if (threads > 1) opt.pool = &pool;
        // A chunk of 0 leaves the encoder's own default.
        if (chunk) opt.chunkSize = chunk;
        // Each level gets a fresh encoder and reference decoder. With -s, every file after the
        // first is decoded as continuing the previous one, so ref must stay the same object across
        // a level's files.
        LzEncoder enc(opt);
        RefDecoder ref;
        size_t in = 0, out = 0;
        double seconds = 0;
        for (size_t i = 0; i < files.size(); i++) {
            const auto t0 = std::chrono::steady_clock::now();
            const std::vector<uint8_t> packed = enc.compressFile(files[i].data(), files[i].size());
            const auto t1 = std::chrono::steady_clock::now();
            // Only compressFile is timed; the verification decode is not.
            const double s = std::chrono::duration<double>(t1 - t0).count();
            seconds += s;
            in += files[i].size();
            out += packed.size();
            // Per-file lines appear only without -s. A zero-length file divides by 1 so the
            // percentage stays finite.
            if (!solid)
                printf("  -m%d %-40s %10zu -> %10zu (%6.2f%%) %7.2f MB/s\n", level,
                       names[i].c_str(), files[i].size(), packed.size(),
                       100.0 * packed.size() / (files[i].size() ? files[i].size() : 1),
                       files[i].size() / 1e6 / s);
            if (verify) {
                const std::vector<uint8_t> back =
                    ref.decode(packed, files[i].size(), solid && i > 0);
                // A file fails when the reference decoder reports an error or its output differs
                // from the input byte for byte.
                if (!ref.ok || back != files[i]) {
                    printf("  VERIFY FAILED: %s (%s)\n", names[i].c_str(), ref.error);
                    failures++;
                }
            }
        }
        // The level's totals line reports bytes in and out, the ratio, the summed compression time
        // and the overall speed.
        printf("-m%d total %zu -> %zu (%.2f%%), %.2f s, %.2f MB/s%s\n", level, in, out,
               100.0 * out / in, seconds, in / 1e6 / seconds, verify ? ", verified" : "");
        fflush(stdout);
    }
    // Any verification failure gives exit code 1; wrong usage returned 2 above.
    return failures ? 1 : 0;
}
