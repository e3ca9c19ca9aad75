// tsnx on a generated textured scan (ScanFixture.h), run as a user runs it: a
// size target the scan already fits, and the written information report.
// The same 40 MB target holds for both scans.
// Written files are read back by Node programs on glTF-Transform.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ChildProcess.h"
#include "FormatFixtures.h"
#include "InfoOracle.h"
#include "ScanFixture.h"
#include "testsupport/CommandOutput.h"
#include "testsupport/ScratchDirectory.h"
#include "testsupport/TextContains.h"

namespace {

namespace fs = std::filesystem;
using tsnx::test::contains;
using tsnx::testing::kModules;
using tsnx::testing::readText;
using tsnx::testing::runTsnx;
using tsnx::testing::writeScan;
constexpr int kColumns = tsnx::testing::kScanColumns, kRows = tsnx::testing::kScanRows,
              kSide = tsnx::testing::kScanTextureSide;

bool haveNode() {
  return fs::exists(kModules + "/@gltf-transform/core") && std::system("node --version > /dev/null 2>&1") == 0;
}

// What the files hold apart from their node trees (content_digest.js): one
// object per file, with its primitives, materials and images.
nlohmann::json contentDigests(const std::vector<std::string>& files) {
  std::string command = "NODE_PATH='" + kModules + "' node '" TSN_CONTENT_DIGEST_SCRIPT "'";
  for (const std::string& file : files) command += " '" + file + "'";
  return nlohmann::json::parse(tsnx::test::commandOutput(command), nullptr, false);
}

TEST(ScanCommandLine, SizeTargetTheScanFitsLeavesItsContentAsIs) {
  const tsnx::test::ScratchDirectory folder("scan_fit");
  const std::string scan = writeScan(folder);
  ASSERT_FALSE(HasFailure());

  const auto fit = runTsnx(folder.path(), {"-i", scan, "-c", "40mb", "-e", "out/fit.glb"});
  ASSERT_EQ(fit.exitCode, 0) << fit.out << fit.err;
  const auto plain = runTsnx(folder.path(), {"-i", scan, "-e", "out/plain.glb"});
  ASSERT_EQ(plain.exitCode, 0) << plain.out << plain.err;

  // The size the compaction measured is the size the writer writes (within
  // 2 %, or the fixed allowance of 5,120 bytes for the header and the JSON
  // chunk on small files), and it never undercounts.
  std::smatch match;
  ASSERT_TRUE(std::regex_search(fit.out, match, std::regex(R"(Model fits desired size \(([0-9.e+-]+) mb / 40 mb\)\n)")))
      << fit.out;
  const double measured = std::stod(match[1]) * 1048576.0;
  const double written = double(fs::file_size(folder.file("out/plain.glb")));
  EXPECT_GE(measured, written * (1 - 1e-5)) << "six digits of the message";
  EXPECT_LE(measured - written, std::max(0.02 * measured, 5120.0)) << "measured " << measured << ", written " << written;
  EXPECT_TRUE(contains(fit.out, "No compact operation necessary, skipping.\n")) << fit.out;
  EXPECT_FALSE(contains(fit.out + fit.err, "Could not reach the target size")) << fit.out << fit.err;
  EXPECT_FALSE(contains(fit.out, "Decimating meshes.")) << fit.out;

  if (!haveNode()) GTEST_SKIP() << "Node or @gltf-transform/core is not installed";
  const nlohmann::json digests = contentDigests({folder.file("out/fit.glb"), folder.file("out/plain.glb")});
  ASSERT_TRUE(digests.is_array() && digests.size() == 2) << digests.dump();
  for (const auto& digest : digests) ASSERT_FALSE(digest.contains("failed")) << digest.dump();
  // The scan: one textured primitive, one material, one image.
  ASSERT_EQ(digests[1]["primitives"].size(), 1u) << digests[1].dump(1);
  EXPECT_EQ(digests[1]["primitives"][0]["indices"]["count"], 6 * kColumns * kRows);
  EXPECT_EQ(digests[1]["images"].size(), 1u) << digests[1].dump(1);
  for (const char* part : {"primitives", "materials", "images"}) {
    EXPECT_EQ(digests[0][part], digests[1][part]) << part << "\nfit:   " << digests[0][part].dump(1)
                                                  << "\nplain: " << digests[1][part].dump(1);
  }
}

TEST(ScanCommandLine, WrittenInfoAgreesWithTheNodeOracle) {
  const tsnx::test::ScratchDirectory folder("scan_info");
  const std::string scan = writeScan(folder);
  ASSERT_FALSE(HasFailure());

  const auto run = runTsnx(folder.path(), {"-i", scan, "--write_info", "info.json"});
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  const auto report = nlohmann::json::parse(readText(folder.file("info.json")), nullptr, false);
  ASSERT_FALSE(report.is_discarded()) << readText(folder.file("info.json"));
  EXPECT_EQ(report["numTriangles"], 2 * kColumns * kRows);
  EXPECT_EQ(report["numQuads"], 0);
  EXPECT_EQ(report["numTexels"], kSide * kSide);

  const nlohmann::json expected = tsnx::testing::oracleReport(scan);
  if (expected.is_null()) GTEST_SKIP() << "Node or @gltf-transform/core is not installed";
  ASSERT_FALSE(expected.contains("failed")) << expected.dump();
  EXPECT_TRUE(report.contains("avgAngleDistortion")) << "the scan has UVs";
  tsnx::testing::expectOracleNumbers(report, expected);
}

} // namespace
