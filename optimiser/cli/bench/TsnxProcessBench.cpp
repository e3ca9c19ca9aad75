// tsnx against gltfpack, both run as a user runs them: a child process given
// an argument vector (no shell) that reads a GLB file and writes a GLB file.
// Both sides therefore pay for starting a process and loading its libraries,
// and both are measured the same way: wall time per run, the child's
// processor time, and the child's peak resident memory.
//
// The textured asset is a small grid with five 2048 x 2048 JPEG textures
// (about 3.8 MB): the work is passing the encoded images through, which
// needs no decoding on either side. A brief run (KwBenchBrief.h) makes the
// images 512 x 512.
#include "KwBenchBrief.h"
#include "KwBenchProcess.h"
#include "TexturedGlb.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>


namespace {

// A file in the temporary folder, named for this process so that parallel
// runs do not share it.
std::string scratchFile(const std::string& stem) {
    return (std::filesystem::temp_directory_path() / (stem + "_" + std::to_string(::getpid()) + ".glb")).string();
}

// The input is made in a child process. A child started with posix_spawn
// shares this process's memory until it runs the program, and Linux keeps
// the larger resident size of the two in the child's peak figure: making the
// asset here (its 12 MB working image) would raise the floor of both sides'
// peak_rss_mib.
struct InputFile {
    InputFile() : path(scratchFile("tsn_bench_textured_in")) {
        const pid_t child = ::fork();
        if (child == 0) {
            const std::vector<std::uint8_t> glb = tsnx::bench::texturedGlb(kw::benchSize(tsnx::bench::kTexturedImageSide, 512u));
            std::ofstream out(path, std::ios::binary);
            out.write(reinterpret_cast<const char*>(glb.data()), std::streamsize(glb.size()));
            out.close();
            ::_exit(out ? 0 : 1);
        }
        int status = 0;
        if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            std::filesystem::remove(path);
    }
    ~InputFile() {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
    std::string path;
};

const std::string& inputFile() {
    static const InputFile file;
    return file.path;
}



void runPair(benchmark::State& state, const std::string& program, const std::vector<std::string>& arguments,
             const std::string& out) {
    if (program.empty()) {
        state.SkipWithError("the program is not installed");
        return;
    }
    kwbench::ChildUsage usage;
    for (auto _ : state) {
        if (kwbench::runQuietly(program, arguments, usage) != 0) {
            state.SkipWithError("the program failed");
            break;
        }
    }
    state.counters["child_cpu_ms"] = benchmark::Counter(1e3 * usage.cpuSeconds, benchmark::Counter::kAvgIterations);
    state.counters["peak_rss_mib"] = usage.peakMiB;
    rusage self{};
    ::getrusage(RUSAGE_SELF, &self);
    state.counters["floor_rss_mib"] = double(self.ru_maxrss) / 1024.0; // the least a child can show
    std::error_code error;
    const auto bytes = std::filesystem::file_size(out, error);
    if (!error) state.counters["output_bytes"] = double(bytes);
    std::filesystem::remove(out, error);
}

void BM_TsnxTexturedGlb(benchmark::State& state) {
    const std::string out = scratchFile("tsn_bench_textured_out");
    runPair(state, TSNX_PROGRAM, {"-i", inputFile(), "-e", out}, out);
}

void BM_TsnxTexturedGlb_Reference(benchmark::State& state) {
    const std::string out = scratchFile("tsn_bench_textured_reference");
    runPair(state, kwbench::findProgram("gltfpack"), {"-i", inputFile(), "-o", out, "-noq", "-kn", "-km"}, out);
}

BENCHMARK(BM_TsnxTexturedGlb)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TsnxTexturedGlb_Reference)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
