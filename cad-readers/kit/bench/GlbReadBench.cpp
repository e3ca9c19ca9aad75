// GLTF_Reader against the optimiser's own glTF import: reading and
// transferring a generated GLB of one large mesh into a kit model, beside
// tsnx::importGLTF of the same file, so the ratio shows what the kit's
// bridge (triangle sets per material, points copied in millimetres) adds.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <boost/filesystem.hpp>
#include <cmath>
#include <cstdlib>
#include <string>

#include "KwBenchBrief.h"
#include "asset/Asset.h"
#include "gltf/GltfImport.h"
#include "kit/Exchange/GLTF_Reader.h"
#include "kit/Exchange/GLTF_Writer.h"
#include "kit/ModelData/ModelData_IndexedTriangleSet.h"
#include "kit/ModelData/ModelData_Part.h"
#include "kit/ModelData/ModelData_PolyRepresentation.h"

namespace {

using namespace ferrox;

// A wavy grid of about the given number of triangles, written once per run
// by the kit's GLB writer.
const std::string& GlbFile(std::size_t triangles) {
  // Shared by both benchmarks, so they read the same file. The first successful call fixes its
  // size; later calls ignore their argument.
  static std::string path;
  // An empty path means no file yet. A failed write clears it again, so the next call makes
  // another attempt.
  if (path.empty()) {
    // Each grid cell gives two triangles, hence the halving. For 1000000 the side is 707, which
    // makes 999698 triangles.
    const std::size_t side = static_cast<std::size_t>(std::sqrt(static_cast<double>(triangles) / 2.0));
    ModelData_IndexedTriangleSet::Floats points;
    ModelData_IndexedTriangleSet::Indices indices;
    points.reserve(3 * (side + 1) * (side + 1));
    for (std::size_t j = 0; j <= side; ++j) {
      for (std::size_t i = 0; i <= side; ++i) {
        points.insert(points.end(), {static_cast<float>(i), static_cast<float>(j),
                                     static_cast<float>(std::sin(0.1 * i) * std::cos(0.1 * j))});
      }
    }
    indices.reserve(6 * side * side);
    for (std::size_t j = 0; j < side; ++j) {
      for (std::size_t i = 0; i < side; ++i) {
        // Points lie row by row with side + 1 in each: for a side of 223, x 1 and y 2 give 2 * 224
        // + 1 = 449.
        const auto at = [side](std::size_t x, std::size_t y) { return static_cast<std::uint32_t>(y * (side + 1) + x); };
        // Both triangles share the diagonal from (i, j) to (i + 1, j + 1) and wind
        // counter-clockwise seen from above.
        indices.insert(indices.end(), {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j), at(i + 1, j + 1), at(i, j + 1)});
      }
    }
    ModelData_Part part = ModelData_Part::Create("Grid");
    ModelData_PolyRepresentation poly = ModelData_PolyRepresentation::Create();
    ModelData_IndexedTriangleSet set(std::move(points), {}, std::move(indices));
    set.SetAppearance(ModelData_Appearance(ModelData_Color(0.8f, 0.5f, 0.2f)));
    poly.Add(std::move(set));
    part.AddRepresentation(poly);
    ModelData_Model model;
    model.AddRoot(part);
    // The process number keeps runs side by side from overwriting each other's file.
    path = (boost::filesystem::temp_directory_path() / ("ferroxGlbReadBench-" + std::to_string(::getpid()) + ".glb"))
               .native();
    GLTF_Writer writer;
    writer.Transfer(model);
    if (!writer.WriteFile(Base_UTF16String(path))) {
      path.clear();
      return path;
    }
    // The handler can name path without capturing it because path is static. Registered after path
    // was constructed, it runs before path is destroyed.
    std::atexit([] { ::unlink(path.c_str()); });
  }
  return path;
}

std::size_t Triangles() { return kw::benchSize<std::size_t>(1000000, 100000); }

void BM_KitGlbRead(benchmark::State& state) {
  // Generated ahead of the timing loop, so writing the file is not measured.
  const std::string& path = GlbFile(Triangles());
  if (path.empty()) {
    state.SkipWithError("the GLB could not be written");
    return;
  }
  for (auto _ : state) {
    // A new reader and model each time, so no iteration starts from earlier results; their
    // construction and destruction count in the time.
    GLTF_Reader reader;
    ModelData_Model model;
    if (!reader.ReadFile(Base_UTF16String(path)) || !reader.Transfer(model)) {
      state.SkipWithError("the GLB could not be read");
      break;
    }
    benchmark::DoNotOptimize(model);
  }
}

// The baseline for the ratio: it imports the same file into a new asset each time, without
// building a kit model.
void BM_KitGlbRead_Reference(benchmark::State& state) {
  const std::string& path = GlbFile(Triangles());
  if (path.empty()) {
    state.SkipWithError("the GLB could not be written");
    return;
  }
  for (auto _ : state) {
    tsnx::Asset asset;
    if (!tsnx::importGLTF(path, asset, true)) {
      state.SkipWithError("the GLB could not be read");
      // After SkipWithError the loop has to be left explicitly.
      break;
    }
    benchmark::DoNotOptimize(asset);
  }
}

}  // namespace

BENCHMARK(BM_KitGlbRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KitGlbRead_Reference)->Unit(benchmark::kMillisecond);
