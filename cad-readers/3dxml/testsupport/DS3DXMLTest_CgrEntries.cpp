/*
 * Builds the bench archive with its bolt in binary form. The record writer fills a stream buffer,
 * the container writer wraps that buffer, and BenchCgr puts the bytes into the entry named
 * Bolt.3DRep, leaving the rest of the text bench as it was.
 */
#include "testsupport/DS3DXMLTest_CgrEntries.h"

#include <array>
#include <cstdint>
#include <optional>

#include "testsupport/CATTest_StgTreeWriter.h"
#include "testsupport/CATTest_UvrWriter.h"
#include "testsupport/DS3DXMLTest_Documents.h"

namespace ferrox::testing {

std::string DS3DXMLTest_CgrEntries::BoltContainer() {
  using ferrox::internal::test::CATTest_UvrWriter;
  const std::vector<std::array<float, 3>> cube = {{0, 0, 0},  {10, 0, 0},  {10, 10, 0},  {0, 10, 0},
                                                  {0, 0, 10}, {10, 0, 10}, {10, 10, 10}, {0, 10, 10}};
  const std::vector<int> codes(cube.size(), 0);  // every coordinate stored
  const std::vector<std::array<float, 3>> normals(cube.size(), {0, 0, 1});
  CATTest_UvrWriter::Face face;
  // The same corners and indices as the text bolt, so BenchTriangles with BoltRep and face 0
  // describes this container too; change both together.
  face.triangles = {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4,
                    1, 2, 6, 1, 6, 5, 2, 3, 7, 2, 7, 6, 3, 0, 4, 3, 4, 7};
  CATTest_UvrWriter w;
  w.streamKind = 3;
  w.BagRep({.identifier = 1}, std::nullopt, 1);
  w.SlotInPlace().PolygonalRepBegin({.identifier = 2}, cube, codes, normals, 0);
  w.Byte(1).ExtendedFaceSet({face}, {{255, 255, 255, 255}}, static_cast<std::uint32_t>(cube.size()));
  w.PolygonalRepEnd();

  ferrox::internal::test::CATTest_StgTreeWriter container;
  container.version = 3;
  // The buffer is taken only once PolygonalRepEnd has finished the records.
  container.AddStream(0, "Skeleton", w.out);
  const std::vector<unsigned char> bytes = container.Write();
  return std::string(bytes.begin(), bytes.end());
}

std::vector<DS3DXMLTest_ZipWriter::Entry> DS3DXMLTest_CgrEntries::BenchCgr() {
  std::vector<DS3DXMLTest_ZipWriter::Entry> entries = DS3DXMLTest_Documents::Bench();
  for (auto& entry : entries) {
    if (entry.Name == "Bolt.3DRep") entry.Content = BoltContainer();
  }
  return entries;
}

}  // namespace ferrox::testing
