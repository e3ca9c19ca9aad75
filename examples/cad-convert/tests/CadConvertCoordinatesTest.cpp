// cad-convert refuses to write a model whose points are not finite within
// float range (NaN, an infinity, 1e39) in every mesh format, with a message
// naming the part and no file written, whichever reader brought the point
// in: OBJ, VRML, 3DXML and binary STL.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <boost/filesystem.hpp>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "CadConvertRun.h"
#include "testsupport/DS3DXMLTest_Documents.h"
#include "testsupport/DS3DXMLTest_ZipWriter.h"

namespace ferrox_cad_convert_coordinates_test {

using namespace ferrox_cad_convert_test;

class FerroxCadConvertCoordinates : public testing::Test {
protected:
  void SetUp() override {
    myFolder = boost::filesystem::temp_directory_path() /
               ("ferroxCadConvertCoordinates-" + std::to_string(::getpid()) + "-" +
                testing::UnitTest::GetInstance()->current_test_info()->name());
    boost::filesystem::create_directories(myFolder);
  }
  void TearDown() override { boost::filesystem::remove_all(myFolder); }

  std::string Write(const std::string& name, const std::string& bytes) const {
    const std::string path = (myFolder / name).native();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  boost::filesystem::path myFolder;
};

// The text with its first `from` replaced.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// A binary STL of one triangle whose first corner is (x, 0, 0).
std::string BinaryStl(float x) {
  std::string bytes(80, '\0');
  const std::uint32_t count = 1;
  bytes.append(reinterpret_cast<const char*>(&count), 4);
  const float values[12] = {0, 0, 1, x, 0, 0, 0, 1, 0, 0, 0, 1};
  bytes.append(reinterpret_cast<const char*>(values), sizeof(values));
  bytes.append(2, '\0');
  return bytes;
}

// The 3DXML bench archive with the first position of its first polygonal
// representation replaced.
std::string Bench3dxml(const std::string& coordinate) {
  std::vector<ferrox::testing::DS3DXMLTest_ZipWriter::Entry> entries =
      ferrox::testing::DS3DXMLTest_Documents::Bench();
  bool replaced = false;
  for (auto& entry : entries) {
    const std::size_t at = entry.Content.find("<Positions>");
    if (replaced || at == std::string::npos) continue;
    const std::size_t begin = at + std::strlen("<Positions>");
    const std::size_t end = entry.Content.find_first_of(" ,", begin);
    entry.Content.replace(begin, end - begin, coordinate);
    replaced = true;
  }
  EXPECT_TRUE(replaced);
  const std::vector<std::uint8_t> archive = ferrox::testing::DS3DXMLTest_ZipWriter::Make(entries);
  return std::string(archive.begin(), archive.end());
}

TEST_F(FerroxCadConvertCoordinates, PointsBeyondFloatRangeAreRefusedNamingThePart) {
  const std::string vrml = ReadAll(std::string(FERROX_FIXTURES_DIR) + "/box.wrl");
  const std::string stl = Write("nan.stl", BinaryStl(std::numeric_limits<float>::quiet_NaN()));
  const struct {
    std::string input;
    std::string part;  // as the message names it
  } cases[] = {
      {Write("big.obj", "o plate\nv 1e39 0 0\nv 0 1 0\nv 0 0 1\nf 1 2 3\n"), "plate"},
      {Write("minus-1e300.obj", "o plate\nv 0 0 0\nv 0 -1e300 0\nv 0 0 1\nf 1 2 3\n"), "plate"},
      {Write("big.wrl", Replaced(vrml, "0 0 20,", "0 0 1e39,")), "big"},
      {Write("big.3dxml", Bench3dxml("1e39")), "Hub"},
      {stl, stl},  // the STL reader names its part after the file's path
  };
  for (const auto& c : cases) {
    for (const char* extension : {"glb", "obj", "stl", "x3d"}) {
      const std::string output = (myFolder / (std::string("out.") + extension)).native();
      const ChildRun run = RunConvert({c.input, output}, myFolder);
      const std::string what = c.input + " -> " + extension + ":\n" + run.err;
      EXPECT_GT(run.status, 0) << what;  // an exit, not a signal
      EXPECT_NE(run.err.find("cad-convert: Failed to write file " + output + " due to: the part \"" + c.part +
                             "\" holds the point ("),
                std::string::npos)
          << what;
      EXPECT_NE(run.err.find("which is not finite within float range"), std::string::npos) << what;
      EXPECT_FALSE(boost::filesystem::exists(output)) << what;
    }
  }
  for (const auto& entry : boost::filesystem::directory_iterator(myFolder)) {
    EXPECT_NE(entry.path().filename().native().rfind(".ferrox-write-", 0), 0u) << entry.path();
  }
}

// The largest coordinates that are written are: 3e38 in a binary STL read
// and written in millimetres.
TEST_F(FerroxCadConvertCoordinates, PointsWithinFloatRangeAreWritten) {
  const std::string input = Write("near.stl", BinaryStl(3e38f));
  const std::string output = (myFolder / "out.stl").native();
  const ChildRun run = RunConvert({input, output}, myFolder);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(boost::filesystem::exists(output));
}

}  // namespace ferrox_cad_convert_coordinates_test
