// The tsnx argument array, the console-bar reader and the child-process run.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "ProgressOutput.h"
#include "ReductionArguments.h"
#include "ReductionRun.h"

namespace {

using Arguments = std::vector<std::string>;

// Targets up to 1 are fractions and larger ones percentages: 0.5 gives 50 and 1.0 gives 100, but
// 1.5 gives 1, as the decimals are cut off (99.9 gives 99). Values beyond the range of int stop at
// its limits, and NaN gives 100.
TEST(ReductionArguments, TargetPercentages) {
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    float target;
    int percentage;
  } cases[] = {{0.5f, 50},  {50.0f, 50},  {1.0f, 100}, {1.5f, 1},   {99.9f, 99}, {100.0f, 100},
               {0.0f, 0},   {NAN, 100},   {inf, std::numeric_limits<int>::max()},
               {1e20f, std::numeric_limits<int>::max()}, {-inf, std::numeric_limits<int>::min()}};
  for (const auto& c : cases) EXPECT_EQ(orv::targetPercentage(c.target), c.percentage) << c.target;
}

// Each option is its own array element, so spaces and quotes in a path need no escaping. The first
// flag adds the removal of invisible geometry with its visibility options, the second the keeping
// of texture coordinates.
TEST(ReductionArguments, ArrayOfTokens) {
  EXPECT_EQ(orv::reductionArguments("/t/tsnx", "/in/a.glb", "/out/b.glb", 0.5f, true),
            (Arguments{"/t/tsnx", "-i", "/in/a.glb", "-s", "decimation:preserveMaterialBorders", "true", "-d",
                       "v:50%", "-s", "compact:removeInvisibleGeometry", "true", "-s", "visibility:quality",
                       "fast", "-c", "100%", "-e", "/out/b.glb"}));
  // Texture coordinates kept: asked for with the decimation only.
  EXPECT_EQ(orv::reductionArguments("tsnx", "a.glb", "b.glb", 25.0f, false, true),
            (Arguments{"tsnx", "-i", "a.glb", "-s", "decimation:preserveMaterialBorders", "true", "-s",
                       "decimation:preserveUVs", "true", "-d", "v:25%", "-e", "b.glb"}));
  // At 100 percent nothing is decimated, so the "-d" option and both decimation settings are left
  // out, even though texture coordinates are asked for.
  EXPECT_EQ(orv::reductionArguments("tsnx", "a.glb", "b.glb", 100.0f, true, true),
            (Arguments{"tsnx", "-i", "a.glb", "-s", "compact:removeInvisibleGeometry", "true", "-s",
                       "visibility:quality", "fast", "-c", "100%", "-e", "b.glb"}));
  // A path that begins with "-" gets "./" in front, so that it cannot be taken for an option;
  // other paths pass unchanged.
  EXPECT_EQ(orv::reductionArguments("tsnx", "a b\".glb", "-out.glb", 100.0f, false),
            (Arguments{"tsnx", "-i", "a b\".glb", "-e", "./-out.glb"}));
  // Minus infinity is limited to the smallest int, which then appears as it is in the "v:" token.
  EXPECT_EQ(orv::reductionArguments("tsnx", "-weird.glb", "o.glb", -std::numeric_limits<float>::infinity(), false),
            (Arguments{"tsnx", "-i", "./-weird.glb", "-s", "decimation:preserveMaterialBorders", "true", "-d",
                       "v:-2147483648%", "-e", "o.glb"}));
}

// Runs the pieces and the rule together as a reader of the child's output would: feed() cuts
// blocks into pieces, take() returns a value only for a piece worth reporting.
std::vector<int> risingValues(const std::vector<std::string>& blocks) {
  orv::ProgressPieces pieces;
  orv::RisingPercentage rule;
  std::vector<int> values;
  const auto handle = [&](std::string_view piece) {
    if (const auto v = rule.take(piece)) values.push_back(*v);
  };
  // feed() returns false once the reading has ended, and later blocks are not offered. finish()
  // then hands over a last piece that no separator closed.
  for (const std::string& block : blocks)
    if (!pieces.feed(block, handle)) break;
  pieces.finish(handle);
  return values;
}

// Pads the number to three characters, so that "%" is always the fourth: 5 becomes "\r  5% [" and
// 40 underscores. The percentage must have at most three digits, or the padding length would wrap.
std::string bar(int percent) {
  std::string text = std::to_string(percent);
  text = std::string(3 - text.size(), ' ') + text + "% [" + std::string(40, '_') + "]";
  return "\r" + text;
}

// Of 1, 5, 3, 40, 40 and 100 the reports are 5, 40 and 100: the 1 is not reported, 3 lies below 5,
// and the second 40 is no rise.
TEST(ProgressOutput, RisingPercentagesAcrossBlocks) {
  const std::string output = "banner\n" + bar(1) + bar(5) + bar(3) + bar(40) + bar(40) + bar(100) + "\n";
  EXPECT_EQ(risingValues({output}), (std::vector<int>{5, 40, 100}));
  // The same output cut into blocks of every size gives the same reports.
  for (std::size_t size = 1; size < 12; ++size) {
    std::vector<std::string> blocks;
    for (std::size_t at = 0; at < output.size(); at += size) blocks.push_back(output.substr(at, size));
    EXPECT_EQ(risingValues(blocks), (std::vector<int>{5, 40, 100})) << size;
  }
  // Five characters with "%" fourth are skipped; an empty piece ends the reading.
  EXPECT_EQ(risingValues({"x\r 50% \r 60% [\r\r 90% [__"}), (std::vector<int>{60}));
  // The first three characters of the piece are read as a number, and a failure surfaces as a
  // std::runtime_error, not as the std::invalid_argument of std::stoi. This check also makes sure
  // that something is thrown, since the block below would pass silently otherwise.
  EXPECT_THROW(risingValues({"x\rabc% [___"}), std::runtime_error);
  try {
    risingValues({"x\rabc% [___"});
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "invalid stoi argument");
  }
}

// The warning is found wherever the blocks cut it, and only when whole.
TEST(ProgressOutput, SearchAcrossBlocks) {
  const std::string warning = orv::kTextureCoordinatesDropped;
  const std::string output = "banner\n" + bar(40) + "\n" + warning + " 'Duck', ...\n" + bar(100);
  // Each block size up to 12 is tried, then steps of 17, which keeps the run short but still moves
  // the cuts through the warning.
  for (std::size_t size = 1; size < output.size() + 1; size += (size < 12 ? 1 : 17)) {
    orv::OutputSearch search(warning);
    for (std::size_t at = 0; at < output.size(); at += size) search.feed(std::string_view(output).substr(at, size));
    EXPECT_TRUE(search.found()) << size;
  }
  orv::OutputSearch partial(warning);
  // All of the warning but its last character, then a line break, then that character: the pieces
  // must not be joined across the break.
  partial.feed(warning.substr(0, warning.size() - 1));
  partial.feed("\n" + warning.substr(warning.size() - 1));
  EXPECT_FALSE(partial.found());
}

// A normal exit gives the child's own code; an end by a signal gives 128 plus its number, so
// signal 9 gives 137.
TEST(ReductionRun, ExitCodesProgressAndFailures) {
  std::vector<int> seen;
  const auto record = [&](int v) { seen.push_back(v); };
  // The last bar has no "\r" after it, so 30 is reported only if the rest is handed over when the
  // output ends.
  EXPECT_EQ(orv::runReduction({"/bin/sh", "-c", "printf 'b\\n\\r 20%% [___\\r 30%% [___'; sleep 0.1; exit 3"},
                              record),
            3);
  EXPECT_EQ(seen, (std::vector<int>{20, 30}));
  EXPECT_EQ(orv::runReduction({"/bin/sh", "-c", "kill -9 $$"}, record), 137);
  // The warning after the bar, where the output is no longer interpreted.
  bool dropped = false;
  // The warning is passed as an argument of the shell's printf and fills its %s. The "\r\r" before
  // it makes an empty piece, which ends the reading of percentages but not the search for the
  // warning.
  const std::string say = std::string("printf '\\r 10%% [__\\r\\r%s x\\n' '") + orv::kTextureCoordinatesDropped + "'";
  EXPECT_EQ(orv::runReduction({"/bin/sh", "-c", say}, record, &dropped), 0);
  EXPECT_TRUE(dropped);
  // dropped is still true from the run before, so this also shows that each run sets it anew.
  EXPECT_EQ(orv::runReduction({"/bin/sh", "-c", "printf 'WARNING: other\\n'"}, record, &dropped), 0);
  EXPECT_FALSE(dropped);
  // An empty piece, then more output than a pipe holds: the child finishes.
  EXPECT_EQ(orv::runReduction({"/bin/sh", "-c", "printf 'b\\r\\r'; head -c 1000000 /dev/zero; exit 4"}, record), 4);
  try {
    orv::runReduction({"/nonexistent/tsnx"}, record);
    ADD_FAILURE();
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "posix_spawn failed: No such file or directory");
  }
}

} // namespace
