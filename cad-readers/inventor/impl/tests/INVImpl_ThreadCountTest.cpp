// The real parts whose curved faces are repaired on all cores give the same
// shapes, to the byte of OpenCASCADE's text form, on one thread and on many:
// the wheel (hundreds of B-spline faces in one body) and the circuit breaker
// (sixteen bodies). Without the real-data folder the test skips.
#include <gtest/gtest.h>

#include <BRepTools.hxx>
#include <oneapi/tbb/global_control.h>

#include <algorithm>
#include <boost/filesystem.hpp>
#include <sstream>
#include <string>
#include <thread>

#include "kit/Exchange/INV_Reader.h"
#include "kit/ModelData/ModelData_BRepRepresentation.h"
#include "kit/ModelData/ModelData_ElementVisitor.h"
#include "kit/ModelData/ModelData_Model.h"
#include "kit/ModelData/ModelData_Part.h"
#include "INVImpl_RealDataFolder.h"
#include "testsupport/INVTest_LogCapture.h"

namespace ferrox::internal {
namespace {

namespace fs = boost::filesystem;

fs::path Folder() { return INVImpl_RealDataFolder(); }

// Every body of every part, in the walk's order, as OpenCASCADE's text.
class BodyText : public ModelData_ElementVisitor {
public:
  void operator()(const ModelData_Part& part) override {
    const ModelData_BRepRepresentation brep = part.BRepRepresentation();
    if (brep.IsNull()) return;
    for (const ModelData_Shape& root : brep.Roots()) {
      BRepTools::Write(root.Shape(), text);
      ++bodies;
    }
  }
  std::ostringstream text;
  int bodies = 0;
};

std::string Read(const fs::path& path, int threads, int& bodies) {
  const tbb::global_control cap(tbb::global_control::max_allowed_parallelism, static_cast<std::size_t>(threads));
  INVTest_LogCapture quiet;
  INV_ReaderParameters parameters;
  parameters.SetLengthUnit(Base_LU_Millimeters);
  INV_Reader reader(parameters);
  ModelData_Model model;
  if (!reader.ReadFile(Base_UTF16String(path.string().c_str())) || !reader.Transfer(model)) return {};
  BodyText visitor;
  model.Accept(visitor);
  bodies = visitor.bodies;
  return visitor.text.str();
}

TEST(INVImplThreadCount, RepairedBodiesAreTheSameOnOneThreadAndOnMany) {
  if (!fs::is_directory(Folder())) GTEST_SKIP() << "the real Inventor files are missing: " << Folder().string();
  const int many = std::max(4, static_cast<int>(std::thread::hardware_concurrency()));
  for (const char* file : {"6 wheel Rev 4.ipt", "am-0282 120a Circuit Breaker.ipt"}) {
    SCOPED_TRACE(file);
    int serialBodies = 0, parallelBodies = 0;
    const std::string serial = Read(Folder() / file, 1, serialBodies);
    const std::string parallel = Read(Folder() / file, many, parallelBodies);
    ASSERT_FALSE(serial.empty());
    EXPECT_GT(serialBodies, 0);
    EXPECT_EQ(parallelBodies, serialBodies);
    EXPECT_TRUE(parallel == serial) << "the text forms differ (" << serial.size() << " and " << parallel.size()
                                    << " bytes)";
  }
}

}  // namespace
}  // namespace ferrox::internal
