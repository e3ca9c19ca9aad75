#pragma once
// Runs xatlas (npm xatlasjs, WebAssembly in Node) on a mesh: the mesh goes to a
// scratch file, a child process runs the script of the test folder on it, and
// the result comes back with the time of the atlas call alone, so Node's
// start-up and the WebAssembly compile stay out of any comparison. Used by the
// atlas benchmarks and the quality test.
#include "KwBenchProcess.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <string>
#include <unistd.h>
#include <vector>

namespace tsn::bench {

struct XatlasResult {
    double milliseconds = 0.0;
    std::vector<std::uint32_t> indices; // corners into uvs
    std::vector<double> uvs;            // u, v pairs in [0, 1]
    std::vector<std::uint32_t> sourceVertices; // per UV vertex, the input vertex it came from
};

// Where the npm packages are: TSN_ATLAS_PEER_MODULES overrides the tree's own.
inline std::string xatlasModules() {
    const char* override = std::getenv("TSN_ATLAS_PEER_MODULES");
    return override ? override : TSN_NODE_MODULES_DIR;
}

// Empty when Node and xatlasjs are there, else why not.
inline std::string xatlasMissing() {
    if (kwbench::findProgram("node").empty()) return "node is not installed";
    if (!std::filesystem::exists(std::filesystem::path(xatlasModules()) / "xatlasjs" / "dist" / "node" / "xatlas.wasm")) {
        return "npm xatlasjs is not installed";
    }
    return "";
}

// Runs xatlas on the mesh: "unwrap" charts, flattens and packs it; "pack"
// packs the UV charts given by uvs (per vertex). False when it failed.
// Positions and indices: any indexable containers of doubles and integers.
template <typename Positions, typename Indices>
bool runXatlas(const std::string& mode, const Positions& positions, const Indices& indices,
               const std::vector<double>* uvs, XatlasResult& result) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path();
    const std::string stem = "tsn_xatlas_" + std::to_string(::getpid());
    const std::filesystem::path input = dir / (stem + ".json"), output = dir / (stem + ".txt");
    {
        std::ofstream out(input);
        out.precision(17);
        out << "{\"mode\":\"" << mode << "\",\"positions\":[";
        for (std::size_t i = 0; i < positions.size(); ++i) out << (i ? "," : "") << positions[i];
        out << "],\"indices\":[";
        for (std::size_t i = 0; i < indices.size(); ++i) out << (i ? "," : "") << indices[i];
        out << "],\"uvs\":[";
        if (uvs) {
            for (std::size_t i = 0; i < uvs->size(); ++i) out << (i ? "," : "") << (*uvs)[i];
        }
        out << "]}";
        if (!out) return false;
    }
    kwbench::ChildUsage usage;
    const int status = kwbench::runQuietly(kwbench::findProgram("node"),
                                           {TSN_ATLAS_TEST_DIR "/peer/xatlas_atlas.mjs", xatlasModules(),
                                            input.string(), output.string()},
                                           usage);
    std::filesystem::remove(input);
    std::ifstream in(output);
    double width = 0, height = 0;
    std::size_t count = 0;
    bool ok = status == 0 && (in >> result.milliseconds >> width >> height >> count);
    result.indices.assign(ok ? count : 0, 0);
    for (auto& i : result.indices) ok = ok && (in >> i);
    ok = ok && (in >> count);
    result.uvs.assign(ok ? count : 0, 0.0);
    for (auto& v : result.uvs) ok = ok && (in >> v);
    ok = ok && (in >> count) && 2 * count == result.uvs.size();
    result.sourceVertices.assign(ok ? count : 0, 0);
    for (auto& i : result.sourceVertices) ok = ok && (in >> i) && 3 * std::size_t(i) + 2 < positions.size();
    for (std::uint32_t i : result.indices) ok = ok && 2 * std::size_t(i) + 1 < result.uvs.size();
    in.close();
    std::filesystem::remove(output);
    return ok && result.indices.size() % 3 == 0;
}

// The sum of the absolute UV triangle areas (the packing efficiency).
inline double uvCoverage(const std::vector<std::uint32_t>& indices, const std::vector<double>& uvs) {
    double sum = 0.0;
    for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
        const double* a = &uvs[2 * indices[t]];
        const double* b = &uvs[2 * indices[t + 1]];
        const double* c = &uvs[2 * indices[t + 2]];
        sum += 0.5 * std::abs((b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1]));
    }
    return sum;
}

// Charts as connected components over shared UV vertices.
inline std::size_t uvChartCount(const std::vector<std::uint32_t>& indices, std::size_t uvCount) {
    std::vector<std::size_t> parent(uvCount);
    std::iota(parent.begin(), parent.end(), 0);
    auto find = [&](std::size_t v) {
        while (parent[v] != v) v = parent[v] = parent[parent[v]];
        return v;
    };
    for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
        parent[find(indices[t + 1])] = find(indices[t]);
        parent[find(indices[t + 2])] = find(indices[t]);
    }
    std::vector<bool> used(uvCount, false);
    for (std::uint32_t i : indices) used[i] = true;
    std::size_t count = 0;
    for (std::size_t v = 0; v < uvCount; ++v) count += used[v] && find(v) == v;
    return count;
}

} // namespace tsn::bench
