// The converter's statistics counted over the instance graph: every element
// once per path from a root, without walking the paths.

#include <gtest/gtest.h>

#include <BRepPrimAPI_MakeBox.hxx>

#include <chrono>
#include <cstdint>
#include <limits>
#include <string>

#include "DoublingModel.h"
#include "ModelStatsCreator.h"
#include "kit/Base/Base_Exception.h"
#include "kit/ModelData/ModelData_Assembly.h"
#include "kit/ModelData/ModelData_BRepRepresentation.h"
#include "kit/ModelData/ModelData_Instance.h"
#include "kit/ModelData/ModelData_Part.h"
#include "kit/ModelData/ModelData_PolyRepresentation.h"

namespace {

using namespace ferrox;

// A part with a B-rep box and two polygonal representations of 2 and 3
// triangles.
ModelData_Part Part() {
  ModelData_Part part = ModelData_Part::Create("part");
  ModelData_BRepRepresentation brep = ModelData_BRepRepresentation::Create();
  brep.Add(BRepPrimAPI_MakeBox(1, 1, 1).Shape());
  part.AddRepresentation(brep);
  for (const unsigned triangles : {2u, 3u}) {
    ModelData_PolyRepresentation poly =
        ModelData_PolyRepresentation::Create(triangles == 2 ? ModelData_RM_FinePoly : ModelData_RM_CoarsePoly);
    ModelData_IndexedTriangleSet::Indices indices;
    for (unsigned t = 0; t < triangles; ++t) indices.insert(indices.end(), {0, 1, 2});
    poly.Add(ModelData_IndexedTriangleSet({0, 0, 0, 1, 0, 0, 0, 1, 0}, {}, indices));
    part.AddRepresentation(poly);
  }
  return part;
}

ModelData_Model Doubling(int levels) { return ferrox_kit_test::Doubling(levels, Part()); }

TEST(ModelStats, SharedElementsCountOncePerPath) {
  constexpr std::uint32_t kMax = std::numeric_limits<std::uint32_t>::max();
  struct Case {
    int levels;
    std::uint32_t parts, instances, assemblies;
  } cases[] = {
      {0, 1, 0, 0},
      {1, 2, 2, 1},
      {3, 8, 14, 7},
      {20, 1u << 20, (1u << 21) - 2, (1u << 20) - 1},
      // 2^40 paths: the counts stop at the largest value instead of wrapping.
      {40, kMax, kMax, kMax},
  };
  for (const Case& c : cases) {
    const auto start = std::chrono::steady_clock::now();
    orv::ModelStats stats;
    orv::addModelStats(Doubling(c.levels), stats);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 1.0) << c.levels;
    EXPECT_EQ(stats.partCount, c.parts) << c.levels;
    EXPECT_EQ(stats.instanceCount, c.instances) << c.levels;
    EXPECT_EQ(stats.assemblyCount, c.assemblies) << c.levels;
    EXPECT_EQ(stats.bRepCount, c.parts) << c.levels;
    // Triangles of every polygonal representation of each placed part.
    const std::uint64_t triangles = std::uint64_t(c.parts) * 5;
    EXPECT_EQ(stats.triangleCount, c.levels == 40 ? kMax : triangles) << c.levels;
  }
}

TEST(ModelStats, RootInstancesAndAddedCounts) {
  // A root instance of a part, and a second call adding to the same stats.
  const ModelData_Part part = Part();
  ModelData_Model model;
  model.AddRoot(ModelData_Instance::Create(part));
  model.AddRoot(part);
  orv::ModelStats stats;
  orv::addModelStats(model, stats);
  orv::addModelStats(model, stats);
  EXPECT_EQ(stats.partCount, 4u);
  EXPECT_EQ(stats.instanceCount, 2u);
  EXPECT_EQ(stats.assemblyCount, 0u);
  EXPECT_EQ(stats.triangleCount, 20u);
}

TEST(ModelStats, CyclesAndDepthAreRefused) {
  ModelData_Assembly top = ModelData_Assembly::Create("top");
  ModelData_Assembly below = ModelData_Assembly::Create("below");
  top.AddInstance(below, ModelData_Transformation(), "down");
  ModelData_Instance up = below.AddInstance(top, ModelData_Transformation(), "up");
  ModelData_Model cycle;
  cycle.AddRoot(top);
  orv::ModelStats stats;
  EXPECT_THROW(orv::addModelStats(cycle, stats), Base_Exception);
  up.SetReference(ModelData_SceneGraphElement());  // frees the objects
  EXPECT_THROW(orv::addModelStats(Doubling(600), stats), Base_Exception);  // 1201 levels of elements
}

}  // namespace
