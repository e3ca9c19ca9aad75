// Inventor assemblies converted on one thread and on several: the GLB files
// are the same bytes and the kit logs the same lines in the same order. The
// real assembly of the shared real-data folder, and one that places the
// folder's real parts (their documents copied beside it) several times each,
// directly and through a sub-assembly: parts with faces left out, a part
// without a body, a part with several bodies. Run under ThreadSanitizer too.
#include <gtest/gtest.h>

#include <boost/filesystem.hpp>
#include <cstdlib>
#include <string>
#include <vector>

#include "ThreadCountConversion.h"
#include "kit/Exchange/INV_Reader.h"
#include "testsupport/INVTest_AssemblyWriter.h"
#include "testsupport/INVTest_TempFolder.h"

namespace ferrox::internal {
namespace {

namespace fs = boost::filesystem;

fs::path Folder() {
  if (const char* dir = std::getenv("KW_REALDATA_DIR")) return fs::path(dir) / "inventor";
  return fs::path(KW_REALDATA_DEFAULT_DIR) / "inventor";
}

#define SKIP_WITHOUT_REAL_FILES()                                              \
  if (!fs::is_directory(Folder()))                                             \
  GTEST_SKIP() << "the real Inventor files are missing: " << Folder().string() \
               << "; set KW_REALDATA_DIR to the folder that holds inventor/"

void ExpectSameOnAnyThreadCount(const std::string& input, const fs::path& scratch) {
  ferrox_thread_count_test::ExpectSameOnAnyThreadCount<INV_Reader>(input, scratch.string());
}

TEST(INVImplThreads, RealAssemblyConvertsTheSameOnAnyThreadCount) {
  SKIP_WITHOUT_REAL_FILES();
  const INVTest_TempFolder scratch("invimpl-threads");
  ExpectSameOnAnyThreadCount((Folder() / "Falcon_Motor_Short_Shaft_217-6958.iam").string(), scratch.Path());
}

TEST(INVImplThreads, AssemblyOfRealPartsConvertsTheSameOnAnyThreadCount) {
  SKIP_WITHOUT_REAL_FILES();
  // Faces left out (LeftMounting, bottom frame), a face without triangles
  // (IndexerSpacer5_5), no body ("Part I.ipt"), bodies hidden and shown
  // (the circuit breaker), mirrored twins (Ball_IndexerC).
  const std::vector<std::string> parts = {
      "217-6515-202 Rev7",  "217-6790-201 Rev6",    "DoubleBearingMount",
      "LeftMounting",       "bottom frame",         "IndexerSpacer5_5",
      "Part I",             "Ball_IndexerC",        "Ball_IndexerC_MIR",
      "MalePassengerTL",    "217-3532-003 Rev1",    "TTB-0004_TheThriftyBushing",
      "am-0282 120a Circuit Breaker"};
  const INVTest_TempFolder scratch("invimpl-threads");
  const fs::path folder = scratch.Path();
  for (const std::string& part : parts) {
    if (!fs::exists(Folder() / (part + ".ipt"))) GTEST_SKIP() << part << ".ipt is missing";
    fs::copy_file(Folder() / (part + ".ipt"), folder / (part + ".ipt"));
  }
  const auto stored = [](const std::string& document) { return "C:\\Work\\Robot\\" + document; };
  std::uint32_t number = 0;
  const auto place = [&](const std::string& part, std::size_t i) {
    ++number;
    return INVTest_AssemblyWriter::Occurrence{"", stored(part + ".ipt"), part,
                                              INVTest_AssemblyWriter::Translation(20.0 * i, 10.0 * number, 0),
                                              number};
  };
  INVTest_AssemblyWriter::Assembly sub;
  sub.savedPath = stored("sub.iam");
  for (std::size_t i = 0; i < parts.size(); i += 2) sub.occurrences.push_back(place(parts[i], i));
  INVTest_AssemblyWriter::WriteFile((folder / "sub.iam").string(), INVTest_AssemblyWriter::Write(sub));
  INVTest_AssemblyWriter::Assembly root;
  root.savedPath = stored("robot.iam");
  for (int copy = 0; copy < 2; ++copy) {
    for (std::size_t i = 0; i < parts.size(); ++i) root.occurrences.push_back(place(parts[i], i));
  }
  root.occurrences.push_back(
      {"", stored("sub.iam"), "sub", INVTest_AssemblyWriter::Translation(0, 0, 50), ++number});
  const std::string input = (folder / "robot.iam").string();
  INVTest_AssemblyWriter::WriteFile(input, INVTest_AssemblyWriter::Write(root));
  ExpectSameOnAnyThreadCount(input, folder);
}

}  // namespace
}  // namespace ferrox::internal
