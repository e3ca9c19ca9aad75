// A GLB read from a file and written back to a file, against gltfpack doing
// the same job without quantisation and with nodes and materials kept. Our
// side runs in this process: the import, the full export with its
// preparation (deep copy, validation, vertex-cache reordering by the default
// settings, texture collection) and the file writing. gltfpack runs as a
// child process, as a user would call it, so its time includes starting the
// process and loading its libraries (a few milliseconds); the numbers of
// both sides are worth reading next to the ratio.
#include "GridGlb.h"
#include "KwBenchProcess.h"
#include "gltf/GltfExport.h"
#include "gltf/GltfImport.h"
#include "obj/fuzz/FuzzQuietLog.h"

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

std::string scratchFile(const char* name) { return (std::filesystem::temp_directory_path() / name).string(); }

// The grid GLB as a file, written on first use and removed at exit.
struct InputFile {
    InputFile() : path(scratchFile("tsn_bench_roundtrip_in.glb")) {
        const std::vector<std::uint8_t>& glb = tsnx::bench::gridGlb();
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(glb.data()), std::streamsize(glb.size()));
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



void BM_GlbRoundTrip(benchmark::State& state) {
    tsnx::fuzz::quietLog();
    const std::string& in = inputFile();
    const std::string out = scratchFile("tsn_bench_roundtrip_out.glb");
    tsnx::GeoCompressionOptions none;
    none.method = 0;
    for (auto _ : state) {
        tsnx::Asset asset;
        if (!tsnx::importGLTF(in, asset, true) || !tsnx::exportGLTF(asset, out, "", true, false, none)) {
            state.SkipWithError("the round trip failed");
            break;
        }
    }
    if (std::filesystem::exists(out)) {
        state.counters["output_bytes"] = double(std::filesystem::file_size(out));
        std::filesystem::remove(out);
    }
}

void BM_GlbRoundTrip_Reference(benchmark::State& state) {
    const std::string gltfpack = kwbench::findProgram("gltfpack");
    if (gltfpack.empty()) {
        state.SkipWithError("gltfpack is not installed");
        return;
    }
    const std::string& in = inputFile();
    const std::string out = scratchFile("tsn_bench_roundtrip_reference.glb");
    // The child's processor time, which the benchmark's CPU column (this
    // process only) leaves out; on a busy machine it compares more steadily
    // with our side's CPU time than the wall-clock times do.
    kwbench::ChildUsage child;
    for (auto _ : state) {
        if (kwbench::runQuietly(gltfpack, {"-i", in, "-o", out, "-noq", "-kn", "-km"}, child) != 0) {
            state.SkipWithError("gltfpack failed");
            break;
        }
    }
    state.counters["child_cpu_ms"] = benchmark::Counter(1e3 * child.cpuSeconds, benchmark::Counter::kAvgIterations);
    if (std::filesystem::exists(out)) {
        state.counters["output_bytes"] = double(std::filesystem::file_size(out));
        std::filesystem::remove(out);
    }
}

BENCHMARK(BM_GlbRoundTrip)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GlbRoundTrip_Reference)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
