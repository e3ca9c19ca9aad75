#pragma once
// The asset information report against the Node oracle (info_oracle.js),
// which recomputes the report's numbers from a .glb or .gltf file with
// glTF-Transform.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "FormatFixtures.h"
#include "testsupport/CommandOutput.h"

namespace tsnx::testing {

// The oracle's numbers for a file, or null when Node or the module is missing.
inline nlohmann::json oracleReport(const std::string& file) {
  if (!std::filesystem::exists(kModules + "/@gltf-transform/core") ||
      std::system("node --version > /dev/null 2>&1") != 0) {
    return nullptr;
  }
  return nlohmann::json::parse(tsnx::test::commandOutput("NODE_PATH='" + kModules + "' node '" + kFormats +
                                                         "/../cli/tests/info_oracle.js' '" + file + "'"));
}

// Expects a written report to hold the oracle's numbers: bounds, world area
// and the angle distortion as the report writes reals (six significant
// digits), present in both or in neither; counts, presence flags and the
// animation names exactly. Keys named in `skip` are left to the caller.
inline void expectOracleNumbers(const nlohmann::json& report, const nlohmann::json& expected,
                                const std::set<std::string>& skip = {}) {
  auto near = [](double value, double truth) { return std::abs(value - truth) <= 5e-6 * std::abs(truth) + 1e-12; };
  for (const char* key : {"bbMin", "bbMax"}) {
    for (int k = 0; k < 3; ++k) {
      EXPECT_TRUE(near(report[key][k], expected[key][k])) << key << k << " " << report[key] << expected[key];
    }
  }
  EXPECT_TRUE(near(report["area3D"], expected["area3D"])) << report["area3D"] << " " << expected["area3D"];
  for (const char* key : {"avgAngleDistortion", "maxAngleDistortion"}) {
    ASSERT_EQ(report.contains(key), expected.contains(key)) << key;
    if (report.contains(key)) {
      EXPECT_TRUE(near(report[key], expected[key])) << key << " " << report[key] << " " << expected[key];
    }
  }
  for (const char* key : {"numVertices", "numTriangles", "numMeshes", "numMaterials", "numNodes", "numTexels",
                          "hasUVs", "hasVertexColors", "hasVertexNormals", "hasVertexTangents", "numBaseColorMaps",
                          "numTSNormalMaps", "numMetallicMaps", "numRoughnessMaps", "numOcclusionMaps",
                          "numEmissiveMaps", "animations"}) {
    if (skip.count(key) == 0) {
      EXPECT_EQ(report[key], expected[key]) << key;
    }
  }
}

} // namespace tsnx::testing
