#pragma once
// The generated textured scan of the command-line tests. The optimised tree
// writes the 1,000,000-triangle scan with its 2048 x 2048 texture ("scan1m",
// about 24 MB as GLB); the sanitizer trees write the 100,000-triangle scan
// with a 1024 x 1024 texture ("scan100k", about 2 MB).
#include <gtest/gtest.h>

#include <string>

#include "ScanModels.h"
#include "gltf/GltfExport.h"
#include "testsupport/ScratchDirectory.h"
#include "OptimisedBuild.h"

namespace tsnx::testing {

constexpr bool kOptimisedScan = kOptimisedBuild;

constexpr int kScanColumns = kOptimisedScan ? 1000 : 250;
constexpr int kScanRows = kOptimisedScan ? 500 : 200;
constexpr int kScanTextureSide = kOptimisedScan ? 2048 : 1024;

// Writes the scan into the folder and returns its path.
inline std::string writeScan(const tsnx::test::ScratchDirectory& folder) {
  const std::string path = folder.file(kOptimisedScan ? "scan1m.glb" : "scan100k.glb");
  const tsnx::Asset scan = tsnx::test::noisySphere(kScanColumns, kScanRows, kScanTextureSide);
  EXPECT_TRUE(tsnx::exportGLTF(scan, path, "", true, false, tsnx::GeoCompressionOptions())) << path;
  return path;
}

} // namespace tsnx::testing
