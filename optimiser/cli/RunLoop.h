#pragma once
// Running the pipeline: one command at a time on the asset stack, with its
// compatibility check, timing, metrics node and progress lines; the first
// failure ends the run and decides the exit code. After a complete run the
// metrics file is written when a metrics ID was given.

#include <chrono>
#include <string>

#include "cli/Command.h"

namespace tsnx {

// Runs one command (the command's `metrics` list receives its node on success).
tsn::Status runCommand(KELDCommand& command);

// Runs the pipeline and returns the exit code: 0 when every command succeeded,
// 2 when a command failed with code 1 (or was incompatible), 1 for any other
// failure code and for exceptions. The asset stack is empty afterwards.
int runPipeline(const CommandPipeline& pipeline, const std::string& metricsId, tsn::Metrics& global,
                std::chrono::steady_clock::time_point start);

// The metrics file of a run: "<id>" ending in ".json" is the path (and its
// stem the ID written), anything else names "metrics_<id>.json". Nothing for
// an empty ID.
void writeMetricsFile(const std::string& metricsId, tsn::Metrics& global, tsn::MetricsList& list,
                      std::chrono::steady_clock::time_point start);

} // namespace tsnx
