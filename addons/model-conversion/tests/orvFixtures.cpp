// Writes the add-on's own fixtures of its tests and benchmarks into a folder:
//   scan100k.glb  the noisy textured sphere of the optimiser's scan tests,
//                 100,000 triangles with a 1024 x 1024 texture
//   nested.glb    two closed opaque boxes, the second inside the first
//   bench.3dxml   the 3DXML test writer's bench archive (728 visible
//                 triangles), where the tree builds the test writer
//   block.ipt     where the tree builds the Inventor test writers: the
//                 Inventor block (a 4 x 3 x 2 cm block with a hole of 1 cm,
//                 its top face red, a hidden 1 cm cube and a history copy)
//   proj/assembly.iam  three occurrences of proj/parts/block.ipt (the same
//                 block), one moved by 10 cm, one turned 90 degrees about z,
//                 and one of a part that does not exist
//   cat/prod/Top.CATProduct  where the tree builds the CATIA V5 test writer:
//                 the product test fixture (seven shown components: two
//                 brackets, a pin, two of one sub-product of two pins, a
//                 missing part and an internal sub-product of one pin),
//                 with its parts and cat/prod/Bracket.cgr
//   cat/Old.CATPart  a part of release 15, which the reader refuses
// Usage: orvFixtures <folder>

#if defined(ORV_WITH_3DXML_FIXTURE)
#include <cstdint>
#include <fstream>
#include <vector>

#include "testsupport/DS3DXMLTest_Documents.h"
#include "testsupport/DS3DXMLTest_ZipWriter.h"
#endif

#if defined(ORV_WITH_CATIA_FIXTURE)
#include <fstream>
#include <vector>

#include "testsupport/CATTest_FileWriter.h"
#include "testsupport/CATTest_ProductWriter.h"
#endif

#if defined(ORV_WITH_INVENTOR_FIXTURE)
#include <cstdint>
#include <optional>
#include <vector>

#include "testsupport/ACISTest_Writer.h"
#include "testsupport/INVTest_AssemblyWriter.h"
#include "testsupport/INVTest_PartWriter.h"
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

#if defined(ORV_WITH_INVENTOR_FIXTURE)
std::vector<std::uint8_t> inventorBlock() {
  using ferrox::internal::INVTest_PartWriter;
  ferrox::internal::ACISTest_Writer acis;
  acis.BlockWithHole(19, {1, 2, 3, 4, 5, 6}, 7, 4, 3, 2, 0.5);
  acis.Box(23, {11, 12, 13, 14, 15, 16}, 1, 1, 1);
  acis.History();
  acis.Box(19, {1, 2, 3, 4, 5, 6}, 8, 8, 8);
  INVTest_PartWriter::Part part;
  INVTest_PartWriter::Body block;
  block.id = 19;
  block.faces.push_back({2, INVTest_PartWriter::Coloured({0.9f, 0.1f, 0.1f, 1.0f})});
  INVTest_PartWriter::Body cube;
  cube.id = 23;
  cube.staticEntryId = 3;
  cube.visible = 0;
  part.bodies = {block, cube};
  part.acis = acis.Finish();
  return INVTest_PartWriter::Write(part);
}

void writeInventorFixtures(const std::string& folder) {
  using ferrox::internal::INVTest_AssemblyWriter;
  const std::vector<std::uint8_t> block = inventorBlock();
  INVTest_AssemblyWriter::WriteFile(folder + "/block.ipt", block);
  INVTest_AssemblyWriter::WriteFile(folder + "/proj/parts/block.ipt", block);
  INVTest_AssemblyWriter::Assembly assembly;
  assembly.occurrences = {
      {"block:1", "C:\\Work\\Proj\\parts\\block.ipt", "block", std::nullopt},
      {"block:2", "C:\\Work\\Proj\\parts\\block.ipt", "block", INVTest_AssemblyWriter::Translation(10, 0, 0)},
      {"block:3", "C:\\Work\\Proj\\parts\\block.ipt", "block", INVTest_AssemblyWriter::RotationZ(90, 0, 10, 0)},
      {"gone:1", "C:\\Work\\Proj\\parts\\gone.ipt", "gone", std::nullopt}};
  INVTest_AssemblyWriter::WriteFile(folder + "/proj/assembly.iam", INVTest_AssemblyWriter::Write(assembly));
}
#endif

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
#if defined(ORV_WITH_INVENTOR_FIXTURE)
  writeInventorFixtures(folder);
#endif
#if defined(ORV_WITH_CATIA_FIXTURE)
  ferrox::internal::test::CATTest_ProductWriter::WriteTop(folder + "/cat");
  {
    ferrox::internal::test::CATTest_FileWriter old;
    old.symbols = ferrox::internal::test::CATTest_FileWriter::PartSymbols();
    old.linkNumbers = {1, 2, 3};
    old.release = 15;
    const std::vector<unsigned char> bytes = old.Part();
    std::ofstream(folder + "/cat/Old.CATPart", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
#endif
  if (!written) std::cerr << "orvFixtures: could not write the fixtures into " << folder << "\n";
  return written ? 0 : 1;
}
