// Compares a model file with a reduced version of it, both read through the
// format readers and flattened into world space (or, with --meshes, each
// mesh once as stored, as the decimator sees them): prints the reduced
// triangles, the share of the input's area kept, the share of the input's
// sampled surface farther than 1 % of its bounding-box diagonal from the
// output and of the output's from the input, the open edges the output
// added, and the symmetric Hausdorff and RMS distances over that diagonal.
//   tsnModelSurfaceReport [--meshes] input output
#include "asset/Asset.h"
#include "mesh/Mesh.h"
#include "registry/FileFormatRegistry.h"
#include "testsupport/SurfaceDistance.h"
#include "testsupport/SurfaceRule.h"

#include <array>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

struct Surface {
    std::vector<double> positions;
    std::vector<std::uint32_t> indices;
    bool ok = false;
};

// Every triangle of the flattened model over positions welded by value.
Surface read(const std::string& path, bool flatten) {
    Surface s;
    tsnx::IFileFormat* format = tsnx::findFileFormatByExtension(path);
    tsnx::Asset asset;
    if (!format || !tsnx::importAsset(*format, path, asset).ok()) return s;
    if (flatten && !tsnx::flattenAsset(asset, "full", tsnx::FlattenOptions{true, false}).ok()) return s;
    std::map<std::array<double, 3>, std::uint32_t> ids;
    for (const auto& mesh : asset.meshes) {
        if (!mesh->positions) continue;
        for (std::size_t c = 0; c < mesh->indices.size() - mesh->indices.size() % 3; ++c) {
            const double* p = mesh->positions->data() + 3 * std::size_t(mesh->indices[c]);
            const auto [at, added] = ids.try_emplace({p[0], p[1], p[2]}, std::uint32_t(ids.size()));
            if (added) s.positions.insert(s.positions.end(), p, p + 3);
            s.indices.push_back(at->second);
        }
    }
    s.ok = true;
    return s;
}

} // namespace

int main(int argc, char** argv) {
    const bool meshes = argc == 4 && std::string(argv[1]) == "--meshes";
    if (argc != 3 && !meshes) {
        std::fprintf(stderr, "usage: %s [--meshes] input output\n", argv[0]);
        return 2;
    }
    tsnx::registerFileFormats();
    const char* in = argv[argc - 2];
    const char* out = argv[argc - 1];
    const Surface input = read(in, !meshes), output = read(out, !meshes);
    if (!input.ok || !output.ok) {
        std::fprintf(stderr, "cannot read %s\n", input.ok ? out : in);
        return 1;
    }
    const tsntest::SurfaceKept kept =
        tsntest::measureSurfaceKept(input.positions, input.indices, output.positions, output.indices, 200000);
    const tsntest::SurfaceDistance d =
        tsntest::measureSurfaceDistance(input.positions, input.indices, output.positions, output.indices, 200000);
    std::printf("triangles %zu/%zu area %.4f far %.4f%% outfar %.4f%% newopen %zu hausdorff %.5f rms %.6f\n",
                output.indices.size() / 3, input.indices.size() / 3, kept.area, 100.0 * kept.farShare,
                100.0 * kept.outputFarShare, kept.newOpenEdges, d.hausdorff, d.rms);
    return 0;
}
