// Real 3DXML archives and archives of many representations converted on one
// thread and on several: the GLB files are the same bytes and the kit logs
// the same lines in the same order. Run under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <boost/filesystem.hpp>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "ThreadCountConversion.h"
#include "kit/Exchange/DS3DXML_Reader.h"
#include "testsupport/DS3DXMLTest_CgrEntries.h"
#include "testsupport/DS3DXMLTest_Documents.h"
#include "testsupport/DS3DXMLTest_ZipWriter.h"

namespace {

namespace fs = boost::filesystem;
using ferrox::testing::DS3DXMLTest_Documents;
using ferrox::testing::DS3DXMLTest_ZipWriter;

fs::path Folder() {
  if (const char* dir = std::getenv("KW_REALDATA_DIR")) return fs::path(dir) / "3dxml";
  return fs::path(KW_REALDATA_DEFAULT_DIR) / "3dxml";
}

class DS3DXMLImplThreads : public ::testing::Test {
protected:
  void SetUp() override {
    scratch = (fs::temp_directory_path() / "ds3dxml-threads-XXXXXX").string();
    ASSERT_NE(::mkdtemp(scratch.data()), nullptr);
  }
  void TearDown() override {
    if (!scratch.empty()) fs::remove_all(scratch);
  }
  std::string Save(const std::string& name, const std::vector<DS3DXMLTest_ZipWriter::Entry>& entries) const {
    const std::vector<std::uint8_t> bytes = DS3DXMLTest_ZipWriter::Make(entries);
    const std::string path = scratch + "/" + name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  std::string scratch;
};

TEST_F(DS3DXMLImplThreads, RealArchivesConvertTheSameOnAnyThreadCount) {
  if (!fs::is_directory(Folder())) {
    GTEST_SKIP() << "the real 3DXML files are missing: " << Folder().string()
                 << "; set KW_REALDATA_DIR to the folder that holds 3dxml/";
  }
  for (const char* file : {"rod.3DXML", "blocks.3dxml"}) {
    SCOPED_TRACE(file);
    ferrox_thread_count_test::ExpectSameOnAnyThreadCount<ferrox::DS3DXML_Reader>((Folder() / file).string(), scratch);
  }
}

// A grid of 2 x n x n triangles in the plane z = `z`, one face, in a bag
// with the extra members.
std::string Grid(int n, double z, const std::string& extra) {
  std::vector<DS3DXMLTest_Documents::Point> points;
  for (int j = 0; j <= n; ++j) {
    for (int i = 0; i <= n; ++i) points.push_back({double(i), double(j) + 0.25 * (i % 3), z});
  }
  std::vector<int> indices;
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < n; ++i) {
      const int a = j * (n + 1) + i, b = a + 1, c = a + n + 1, d = c + 1;
      indices.insert(indices.end(), {a, b, d, a, d, c});
    }
  }
  DS3DXMLTest_Documents::Face face;
  face.Triangles = DS3DXMLTest_Documents::Indices(indices);
  if (static_cast<int>(z) % 2 == 1) face.Colour = DS3DXMLTest_Documents::Color{0.2f, 0.4f, float(z) / 40.0f, 1.0f};
  return DS3DXMLTest_Documents::Representation(
      DS3DXMLTest_Documents::Bag(DS3DXMLTest_Documents::PolygonalRep(points, {face}) + extra));
}

// Twenty parts of a representation entry each, written before the model
// file that places them (twice each); every third holds an element the
// reader does not know, so entries warn, and two parts name entries that
// are missing or not representations. The bench archive (its materials, an
// edges-only representation, a bolt as XML and as binary CGR) comes along.
TEST_F(DS3DXMLImplThreads, ArchivesOfManyRepresentationsConvertTheSameOnAnyThreadCount) {
  std::vector<DS3DXMLTest_ZipWriter::Entry> entries = {{"Manifest.xml", DS3DXMLTest_Documents::Manifest("Many.3dxml")}};
  std::string structure = "<ProductStructure root=\"1\"><Reference3D id=\"1\" name=\"Many\"/>";
  const int parts = 20;
  for (int k = 0; k < parts; ++k) {
    const std::string name = "Part" + std::to_string(k);
    const std::string entry = k == 7 ? "Gone.3DRep" : k == 9 ? "Manifest.xml" : name + ".3DRep";
    entries.push_back({name + ".3DRep", Grid(12 + k, double(k), k % 3 == 0 ? "<Unknown" + std::to_string(k % 2) + "/>" : "")});
    const int reference = 100 + k, rep = 200 + k, instanceRep = 300 + k;
    structure += "<Reference3D id=\"" + std::to_string(reference) + "\" name=\"" + name + "\"/>";
    structure += "<ReferenceRep id=\"" + std::to_string(rep) + "\" name=\"" + name +
                 "Rep\" format=\"TESSELLATED\" associatedFile=\"urn:3DXML:" + entry + "\"/>";
    structure += "<InstanceRep id=\"" + std::to_string(instanceRep) + "\" name=\"" + name + "Rep.1\"><IsAggregatedBy>" +
                 std::to_string(reference) + "</IsAggregatedBy><IsInstanceOf>" + std::to_string(rep) +
                 "</IsInstanceOf></InstanceRep>";
    for (int copy = 0; copy < 2; ++copy) {
      structure += "<Instance3D id=\"" + std::to_string(1000 + 2 * k + copy) + "\" name=\"" + name + "." +
                   std::to_string(copy + 1) + "\"><IsAggregatedBy>1</IsAggregatedBy><IsInstanceOf>" +
                   std::to_string(reference) + "</IsInstanceOf><RelativeMatrix>1 0 0 0 1 0 0 0 1 " +
                   std::to_string(50 * copy) + " 0 0</RelativeMatrix></Instance3D>";
    }
  }
  structure += "</ProductStructure>";
  entries.push_back({"Many.3dxml", DS3DXMLTest_Documents::Model(structure)});
  const std::string many = Save("many.3dxml", entries);
  {
    const auto serial = ferrox_thread_count_test::Convert<ferrox::DS3DXML_Reader>(many, scratch + "/check.glb", 1);
    ASSERT_TRUE(serial.written);
    std::size_t unread = 0;
    for (const std::string& line : serial.log) unread += line.find("is not read") != std::string::npos;
    EXPECT_EQ(unread, 7u) << "a warning from every third representation entry";
  }
  ferrox_thread_count_test::ExpectSameOnAnyThreadCount<ferrox::DS3DXML_Reader>(many, scratch);
  ferrox_thread_count_test::ExpectSameOnAnyThreadCount<ferrox::DS3DXML_Reader>(
      Save("bench.3dxml", DS3DXMLTest_Documents::Bench()), scratch);
  ferrox_thread_count_test::ExpectSameOnAnyThreadCount<ferrox::DS3DXML_Reader>(
      Save("bench-cgr.3dxml", ferrox::testing::DS3DXMLTest_CgrEntries::BenchCgr()), scratch);
}

}  // namespace
