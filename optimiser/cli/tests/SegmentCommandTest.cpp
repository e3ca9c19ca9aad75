// The segment command: created by no option; running it says so on the error
// channel and leaves the stack alone.

#include <gtest/gtest.h>

#include <sstream>

#include "ChildProcess.h"
#include "asset/Asset.h"
#include "base/CoreServices.h"
#include "cli/SegmentCommand.h"
#include "mesh/Mesh.h"

namespace {

TEST(SegmentCommandTest, ReportsOnTheErrorChannelAndSucceedsWithoutChanges) {
  // The stack is a global that outlives the test, so it is emptied here and again at the end.
  tsnx::assetStack.clear();
  auto asset = std::make_shared<tsnx::Asset>();
  auto mesh = std::make_shared<tsnx::Mesh>();
  *mesh->positions = tsn::DoubleVector{0, 0, 0, 1, 0, 0, 0, 1, 0};
  mesh->indices = tsn::UIntVector{0, 1, 2};
  asset->meshes.push_back(mesh);
  tsnx::assetStack.push_back(asset);

  std::ostringstream errors, others;
  // The current streams are remembered so that they can be put back after the command has run.
  std::ostream& oldError = tsn::errorStream();
  std::ostream& oldWarning = tsn::warningStream();
  std::ostream& oldInfo = tsn::infoStream();
  tsn::setErrorStream(errors);
  // Warnings and info share one stream, so a single check for empty text covers both.
  tsn::setWarningStream(others);
  tsn::setInfoStream(others);
  tsnx::SegmentCMD command;
  tsn::Metrics metrics;
  const tsn::Status status = command.execute(metrics);
  // The streams are restored before the first check: errors and others are locals, and a failing
  // ASSERT leaves the function at once.
  tsn::setErrorStream(oldError);
  tsn::setWarningStream(oldWarning);
  tsn::setInfoStream(oldInfo);

  EXPECT_EQ(command.name(), "segment");
  EXPECT_TRUE(status.ok());
  EXPECT_NE(errors.str().find("Segment command is not implemented."), std::string::npos) << errors.str();
  EXPECT_EQ(others.str(), "");
  ASSERT_EQ(tsnx::assetStack.size(), 1u);
  // This compares pointers, so the asset must be the same object and not an equal copy.
  EXPECT_EQ(tsnx::assetStack.back(), asset);
  EXPECT_EQ(mesh->indices, (tsn::UIntVector{0, 1, 2}));
  tsnx::assetStack.clear();
}

TEST(SegmentCommandEndToEnd, NoOptionCreatesIt) {
  const std::string folder = tsnx::testing::makeScratchFolder("segment");
  const auto result = tsnx::testing::runTsnx(folder, {"--segment"});
  // The exit code alone would not tell a refused option from a command that ran and failed; the
  // missing message does.
  EXPECT_NE(result.exitCode, 0);
  EXPECT_EQ((result.out + result.err).find("Segment command is not implemented."), std::string::npos)
      << result.out + result.err;
}

} // namespace
