// `tsnx -c <n>mb` on the generated million-triangle scan. The written file stays
// within the target, and the restarts follow the attempt rules. The size the
// compaction's last attempt measured is taken from the same compaction run
// in this process on the same file (it is deterministic: the file it writes
// is the program's, byte for byte), and it must be the written size within
// 2 %, or the fixed allowance for the header and the JSON chunk on small
// files. The sanitizer trees skip these rows: a compaction to a megabyte
// target runs up to 28 attempts, each a decimation, an unwrap and a bake,
// which takes minutes there; the library's megabyte tests and the command's
// geometry-only targets run there instead.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>

#include "ChildProcess.h"
#include "GlbFiles.h"
#include "GltfValidator.h"
#include "ScanFixture.h"
#include "operations/MegabyteBudget.h"
#include "operations/MegabyteCompaction.h"
#include "testsupport/CapturedLog.h"
#include "testsupport/TextContains.h"

namespace {

namespace fs = std::filesystem;
using tsnx::test::contains;
using tsnx::testing::runTsnx;

// Checks the restart lines against the attempt rules: a "too small" restart
// follows only attempt 0 or 1, and at most 14 attempts run before the call
// ends or drops UV preservation (which starts again at attempt 0, once).
// Returns the number of attempts.
int checkRestarts(const std::string& log) {
  std::istringstream in(log);
  std::string line;
  int attempt = 0, attempts = 1, restarts = 0;
  while (std::getline(in, line)) {
    if (contains(line, "Model cannot fit given target size with UV and tiled texture preservation")) {
      EXPECT_EQ(restarts++, 0) << "UV preservation dropped twice\n" << log;
      attempt = 0;
    } else if (contains(line, "Restarting compression because result was too small.")) {
      EXPECT_LE(attempt, 1) << "a too-small restart after attempt " << attempt << "\n" << log;
      ++attempt, ++attempts;
    } else if (contains(line, "Restarting compression because result was too big.")) {
      ++attempt, ++attempts;
    }
    EXPECT_LE(attempt, 13) << log;
  }
  return attempts;
}

// What the megabyte compaction measures of an asset, in bytes.
double measuredBytes(const tsnx::Asset& asset) {
  tsnx::MegabyteCompactState state(1.0);
  state.attempt = 2;
  tsnx::measureMegabyteAttempt(state, asset);
  return state.measuredBytes();
}

struct Target {
  const char* text;
  double megabytes;
};

// The written file fits the target and is what the last attempt measured.
void compactToTarget(const Target& target) {
  const tsnx::test::ScratchDirectory folder("scan_megabytes");
  const std::string scan = tsnx::testing::writeScan(folder);
  ASSERT_FALSE(::testing::Test::HasFailure());

  const auto start = std::chrono::steady_clock::now();
  const auto run = runTsnx(folder.path(), {"-i", scan, "-c", target.text, "-e", "out/s.glb"});
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
  EXPECT_FALSE(contains(run.out + run.err, "Could not reach the target size")) << run.out << run.err;
  EXPECT_TRUE(contains(run.out, "Decimating meshes.\n")) << run.out;
  const int attempts = checkRestarts(run.out + run.err);
  const std::string file = folder.file("out/s.glb");
  const double written = double(fs::file_size(file));
  const double limit = target.megabytes * 1048576.0;
  EXPECT_LE(written, limit);

  // The same compaction here, and what its last attempt measured.
  tsnx::Asset input = tsnx::testing::readGlb(scan), output;
  {
    tsnx::test::CapturedLog quiet;
    ASSERT_TRUE(tsnx::compactToMegabytes(input, output, nullptr, nullptr, target.megabytes).ok()) << quiet.text();
  }
  const double measured = measuredBytes(output);
  const std::string twin = folder.file("twin.glb");
  tsnx::testing::writeGlb(output, twin);
  ASSERT_TRUE(tsnx::test::readFileBytes(twin) == tsnx::test::readFileBytes(file))
      << "the compaction is not deterministic";
  const double overhead = tsnx::MegabyteCompactState(1.0).overheadBytes;
  EXPECT_LE(written, measured) << "the measurement undercounts the file";
  EXPECT_LE(measured - written, std::max(0.02 * measured, overhead)) << "measured " << measured << ", written "
                                                                      << written;
  tsnx::testing::expectValid(file);

  std::cout << "[ -c " << target.text << " ] written " << written << " B (fill " << written / limit << "), measured "
            << measured << " B, " << attempts << " attempts, " << seconds << " s" << std::endl;
}

// One test per target (not a parameterised suite, whose ctest names would
// carry the parameter's bytes), so that ctest runs them side by side.
TEST(ScanMegabyteTarget, EightMegabytes) {
  if (!tsnx::testing::kOptimisedScan) GTEST_SKIP() << "megabyte targets on the scan run in the optimised tree";
  compactToTarget({"8mb", 8.0});
}

TEST(ScanMegabyteTarget, TwoMegabytes) {
  if (!tsnx::testing::kOptimisedScan) GTEST_SKIP() << "megabyte targets on the scan run in the optimised tree";
  compactToTarget({"2mb", 2.0});
}

TEST(ScanMegabyteTarget, OneMegabyte) {
  if (!tsnx::testing::kOptimisedScan) GTEST_SKIP() << "megabyte targets on the scan run in the optimised tree";
  compactToTarget({"1mb", 1.0});
}

// Upper case, as a user may write it.
TEST(ScanMegabyteTarget, AQuarterMegabyte) {
  if (!tsnx::testing::kOptimisedScan) GTEST_SKIP() << "megabyte targets on the scan run in the optimised tree";
  compactToTarget({"0.25MB", 0.25});
}

} // namespace
