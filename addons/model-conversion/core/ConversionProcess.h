#pragma once
// One conversion in a child process: the conversion program started from an
// argument array (no shell), in a process group of its own, with its records
// (ConversionRecords.h) on descriptor 3; standard input, output and error,
// the environment and the working directory are inherited.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ModelStats.h"

namespace orv {

// The descriptor the child writes its records to.
constexpr int kConversionChannel = 3;

struct ConversionWatch {
  // The conversion is stopped once it has run this long.
  std::optional<std::chrono::milliseconds> timeLimit;
  // Asked about every 50 ms: a reason (e.g. "the conversion was cancelled")
  // stops the conversion, nullptr lets it run.
  std::function<const char*()> stopReason;
  // Each progress record, in order.
  std::function<void(std::uint64_t value, std::int32_t stage)> progress;
};

// Runs the program and returns the counts its result record gave. Throws
// std::runtime_error with "Failed to convert:<input>: " and why when the
// child cannot be started, ends by a signal, exits without a result, or is
// stopped (time limit or stop reason: its process group is sent SIGTERM,
// then SIGKILL after a second, and it is reaped); with the child's own
// message when it sent a refusal.
ModelStats runConversionProcess(const std::vector<std::string>& arguments, const std::string& inputPath,
                                const ConversionWatch& watch);

} // namespace orv
