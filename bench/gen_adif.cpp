// gen_adif: writes a generated ADIF log for the benchmarks.
//   gen_adif SHAPE N SEED OUTPUT
// The same arguments always give the same bytes. Writing to a file, it prints one line of
// figures: "bytes=B records=R largest_record=L".

#include "adif_gen.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr,
                     "Usage: gen_adif SHAPE N SEED OUTPUT\n"
                     "Writes a generated ADIF log (fictional contacts) to OUTPUT (\"-\": standard "
                     "output).\nShapes:\n%s",
                     adif2trovak::bench::kShapeHelp);
        return 2;
    }
    char* end = nullptr;
    const long n = std::strtol(argv[2], &end, 10);
    if (*end != '\0' || n < 0) {
        std::fprintf(stderr, "gen_adif: N must be a whole number, not %s\n", argv[2]);
        return 2;
    }
    const unsigned long long seed = std::strtoull(argv[3], &end, 10);
    if (*end != '\0') {
        std::fprintf(stderr, "gen_adif: SEED must be a whole number, not %s\n", argv[3]);
        return 2;
    }
    const std::string path = argv[4];
    std::FILE* out = path == "-" ? stdout : std::fopen(path.c_str(), "wb");
    if (out == nullptr) {
        std::fprintf(stderr, "gen_adif: cannot write %s: %s\n", path.c_str(), std::strerror(errno));
        return 1;
    }
    const auto stats = adif2trovak::bench::writeShape(argv[1], n, seed, out);
    const bool written = std::fflush(out) == 0 && (out == stdout || std::fclose(out) == 0);
    if (!stats) {
        std::fprintf(stderr, "gen_adif: unknown shape %s; shapes:\n%s", argv[1],
                     adif2trovak::bench::kShapeHelp);
        if (out != stdout) {
            std::remove(path.c_str());
        }
        return 2;
    }
    if (!written) {
        std::fprintf(stderr, "gen_adif: cannot write %s\n", path.c_str());
        return 1;
    }
    if (out != stdout) {
        // One line of figures for scripts: bytes, records ending in <EOR>, largest record.
        std::printf("bytes=%llu records=%ld largest_record=%llu\n",
                    static_cast<unsigned long long>(stats->bytes), stats->records,
                    static_cast<unsigned long long>(stats->largestRecord));
    }
    return 0;
}
