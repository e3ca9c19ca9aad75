// Writes the add-on's own fixtures of its tests and benchmarks into a folder:
//   scan100k.glb  the noisy textured sphere of the optimiser's scan tests,
//                 100,000 triangles with a 1024 x 1024 texture
//   nested.glb    two closed opaque boxes, the second inside the first
//   bench.3dxml   the 3DXML test writer's bench archive (728 visible
//                 triangles), where the tree builds the test writer
// Usage: orvFixtures <folder>

#if defined(ORV_WITH_3DXML_FIXTURE)
#include <cstdint>
#include <fstream>
#include <vector>

#include "testsupport/DS3DXMLTest_Documents.h"
#include "testsupport/DS3DXMLTest_ZipWriter.h"
#endif

#include <iostream>
#include <string>

#include "ScanModels.h"
#include "gltf/GltfExport.h"
#include "material/Material.h"
#include "testsupport/BoxModels.h"

namespace {

bool writeGlb(const tsnx::Asset& asset, const std::string& path) {
  return tsnx::exportGLTF(asset, path, "", true, false, tsnx::GeoCompressionOptions());
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: orvFixtures <folder>\n";
    return 2;
  }
  const std::string folder = argv[1];
  const bool written = writeGlb(tsnx::test::noisySphere(250, 200, 1024), folder + "/scan100k.glb") &&
                       writeGlb(tsnx::test::nestedBoxes(tsnx::Material::Opaque), folder + "/nested.glb");
#if defined(ORV_WITH_3DXML_FIXTURE)
  const std::vector<std::uint8_t> bench =
      ferrox::testing::DS3DXMLTest_ZipWriter::Make(ferrox::testing::DS3DXMLTest_Documents::Bench());
  std::ofstream(folder + "/bench.3dxml", std::ios::binary)
      .write(reinterpret_cast<const char*>(bench.data()), static_cast<std::streamsize>(bench.size()));
#endif
  if (!written) std::cerr << "orvFixtures: could not write the fixtures into " << folder << "\n";
  return written ? 0 : 1;
}
