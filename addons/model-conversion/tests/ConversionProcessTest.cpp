// The conversion program's records and its run as a child process: records
// survive any split of the channel's bytes, a message keeps its line breaks
// and backslashes, lines that are no record are dropped; a child's end
// without a result, a missing program, a stop reason and the time limit
// each become the refusal that names why.

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "ConversionProcess.h"
#include "ConversionRecords.h"

namespace {

struct Seen {
  std::vector<std::pair<std::uint64_t, std::int32_t>> progress;
  std::vector<orv::ModelStats> results;
  std::vector<std::string> errors;
};

Seen readAll(const std::string& bytes, std::size_t blockSize) {
  Seen seen;
  orv::ConversionRecordReader reader(
      {[&](std::uint64_t value, std::int32_t stage) { seen.progress.emplace_back(value, stage); },
       [&](const orv::ModelStats& stats) { seen.results.push_back(stats); },
       [&](const std::string& message) { seen.errors.push_back(message); }});
  for (std::size_t at = 0; at < bytes.size(); at += blockSize) reader.feed(std::string_view(bytes).substr(at, blockSize));
  return seen;
}

TEST(ConversionRecords, EveryRecordSurvivesAnySplitAndMalformedLinesAreDropped) {
  orv::ModelStats stats;
  stats.triangleCount = 4294967295u;
  stats.partCount = 2;
  stats.assemblyCount = 3;
  stats.instanceCount = 4;
  stats.convertedMetric = "m";
  const std::string message = "Failed to read:C:\\models\\a.step\nsecond line \\n not a break";
  const std::string bytes = orv::progressRecord(33, 1) + "P 1\n" + "P -1 2\n" + "X 1 2\n" + "\n" + "P 5 5 5\n" +
                            "R 1 2 3\n" + "P 18446744073709551616 1\n" + orv::resultRecord(stats) +
                            orv::errorRecord(message) + std::string(2 << 20, 'P') + "\n" + orv::progressRecord(100, 5);
  for (const std::size_t block : {std::size_t(1), std::size_t(7), std::size_t(4096), bytes.size()}) {
    const Seen seen = readAll(bytes, block);
    EXPECT_EQ(seen.progress, (std::vector<std::pair<std::uint64_t, std::int32_t>>{{33, 1}, {100, 5}})) << block;
    ASSERT_EQ(seen.results.size(), 1u) << block;
    EXPECT_EQ(seen.results[0].triangleCount, 4294967295u);
    EXPECT_EQ(seen.results[0].partCount, 2u);
    EXPECT_EQ(seen.results[0].assemblyCount, 3u);
    EXPECT_EQ(seen.results[0].instanceCount, 4u);
    EXPECT_EQ(seen.results[0].convertedMetric, "m");
    EXPECT_EQ(seen.errors, std::vector<std::string>{message}) << block;
  }
}

// A shell stands in for the conversion program: the argument array's first
// entries start it, the script writes to the channel (descriptor 3).
std::vector<std::string> script(const std::string& body) { return {"/bin/sh", "-c", body, "sh"}; }

std::string refusal(const std::vector<std::string>& arguments, const orv::ConversionWatch& watch = {}) {
  try {
    orv::runConversionProcess(arguments, "in.step", watch);
  } catch (const std::runtime_error& error) {
    return error.what();
  }
  return "(converted)";
}

TEST(ConversionProcess, AResultIsReturnedAndEveryOtherEndIsARefusalNamingWhy) {
  std::vector<std::pair<std::uint64_t, std::int32_t>> progress;
  orv::ConversionWatch watch;
  watch.progress = [&](std::uint64_t value, std::int32_t stage) { progress.emplace_back(value, stage); };
  const orv::ModelStats stats =
      orv::runConversionProcess(script("printf 'P 0 0\\nR 12 1 0 0 m\\n' >&3"), "in.step", watch);
  EXPECT_EQ(stats.triangleCount, 12u);
  EXPECT_EQ(stats.convertedMetric, "m");
  EXPECT_EQ(progress, (std::vector<std::pair<std::uint64_t, std::int32_t>>{{0, 0}}));

  const struct {
    std::vector<std::string> arguments;
    std::string refusal;
  } cases[] = {
      {script("printf 'E Failed to read:in.step\\n' >&3; exit 1"), "Failed to read:in.step"},
      {script("exit 3"), "Failed to convert:in.step: the conversion process exited with code 3 without a result"},
      {script("exit 0"), "Failed to convert:in.step: the conversion process exited with code 0 without a result"},
      {script("kill -SEGV $$"),
       "Failed to convert:in.step: the conversion process was ended by signal 11 (Segmentation fault)"},
      // The channel closed early does not end the wait for the child.
      {script("exec 3>&-; sleep 0.2; exit 4"),
       "Failed to convert:in.step: the conversion process exited with code 4 without a result"},
      {{"/nonexistent/orv-model-convert", "in.step"},
       "Failed to convert:in.step: cannot start /nonexistent/orv-model-convert: No such file or directory"},
      {{}, "Failed to convert:in.step: no conversion program"},
  };
  for (const auto& c : cases) EXPECT_EQ(refusal(c.arguments), c.refusal) << c.refusal;
}

TEST(ConversionProcess, TheTimeLimitAndAStopReasonEndAStalledChild) {
  // The shell ignores SIGTERM: the second signal, SIGKILL, ends it.
  const std::vector<std::string> stalled = script("trap '' TERM; printf 'P 0 0\\n' >&3; while :; do sleep 1; done");
  orv::ConversionWatch limited;
  limited.timeLimit = std::chrono::milliseconds(300);
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(refusal(stalled, limited),
            "Failed to convert:in.step: the conversion took longer than its time limit of 300 ms and was stopped");
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));

  orv::ConversionWatch stopped;
  int asked = 0;
  stopped.stopReason = [&]() -> const char* { return ++asked > 3 ? "the conversion was cancelled" : nullptr; };
  started = std::chrono::steady_clock::now();
  EXPECT_EQ(refusal(stalled, stopped), "Failed to convert:in.step: the conversion was cancelled");
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
}

} // namespace
