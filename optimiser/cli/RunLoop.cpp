/*
 * Runs the commands in order on the shared asset stack and turns their statuses into the exit
 * code. For each command runPipeline sets the metrics list, and runCommand checks compatibility,
 * executes and appends a timed node on success. The first failure stops the loop and no metrics
 * file is written; otherwise the global node is appended last and the list is saved.
 */
#include "cli/RunLoop.h"

#include <filesystem>
#include <new>
#include <ostream>

#include "settings/FileHelpers.h"
#include "settings/Logging.h"
#include "settings/PlatformPaths.h"
#include "settings/Progress.h"

namespace tsnx {
namespace {

double secondsSince(std::chrono::steady_clock::time_point start) {
  const auto elapsed = std::chrono::steady_clock::now() - start;
  return static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count()) / 1e9;
}

// Drops the assets from the top down, last pushed first.
void emptyAssetStack() {
  while (!assetStack.empty()) {
    assetStack.pop_back();
  }
}

} // namespace

tsn::Status runCommand(KELDCommand& command) {
  tsn::Metrics node;
  tsn::Metrics::create(node);
  tsn::Metrics::setName(node, command.name().c_str());
  const auto start = std::chrono::steady_clock::now();

  std::string reason;
  // An empty stack skips the check, so a command that needs an asset has to test for one itself in
  // execute.
  const bool compatible = assetStack.empty() || command.isCompatible(*assetStack.back(), reason);
  // This initial value is what an incompatible command returns, which runPipeline maps to exit
  // code 2.
  tsn::Status status(tsn::Status::Failure);
  if (compatible) {
    progressExecute(command.name());
    status = command.execute(node);
  } else {
    logError(1) << "'" << command.name() << "' is incompatible with the current top asset. Reason: '" << reason << "'"
                << std::endl;
  }

  if (status.code() == tsn::Status::Success && command.metrics) {
    const double seconds = secondsSince(start);
    tsn::Metrics::setReal(node, "t", seconds);
    tsn::Metrics::setReal(node, "peakMemory", static_cast<double>(tsnio::utils::getPeakMemoryUsage()));
    tsn::MetricsList::append(*command.metrics, node);
    progressClocked(seconds);
  }
  tsn::Metrics::destroy(node);
  return status;
}

void writeMetricsFile(const std::string& metricsId, tsn::Metrics& global, tsn::MetricsList& list,
                      std::chrono::steady_clock::time_point start) {
  if (metricsId.empty()) {
    return;
  }
  std::string path;
  std::string id = metricsId;
  const std::string suffix = ".json";
  // The length test comes first because the subtraction would wrap for shorter IDs. "out/run.json"
  // is used as the path with ID "run"; "run" gives "metrics_run.json".
  if (metricsId.size() >= 5 && metricsId.compare(metricsId.size() - suffix.size(), suffix.size(), suffix) == 0) {
    path = metricsId;
    id = std::filesystem::path(metricsId).stem().string();
  } else {
    path = "metrics_" + metricsId + ".json";
  }
  // Set only now, so that the total time covers every command that ran.
  tsn::Metrics::setReal(global, "t", secondsSince(start));
  tsn::Metrics::setReal(global, "peakMemory", static_cast<double>(tsnio::utils::getPeakMemoryUsage()));
  tsn::MetricsList::append(list, global);
  tsnio::utils::ensureDirectory(std::filesystem::path(path).parent_path().string());
  tsn::MetricsList::writeJson(list, path, id);
}

int runPipeline(const CommandPipeline& pipeline, const std::string& metricsId, tsn::Metrics& global,
                std::chrono::steady_clock::time_point start) {
  tsn::MetricsList list;
  int exitCode = 0;
  try {
    tsn::MetricsList::create(list);
    for (const auto& command : pipeline) {
      command->metrics = &list;
      const tsn::Status status = runCommand(*command);
      if (status.code() != tsn::Status::Success) {
        // An empty message is replaced by a general one, so that a failure is still reported with
        // some text.
        const std::string message = *status.message() ? status.message() : "An unknown error occured.";
        logError(1) << message << std::endl;
        emptyAssetStack();
        // This return bypasses the cleanup at the end, so the stack and the list are released here
        // as well.
        tsn::MetricsList::destroy(list);
        return status.code() == tsn::Status::Failure ? 2 : 1;
      }
    }
    writeMetricsFile(metricsId, global, list, start);
  } catch (const std::bad_alloc&) {
    // std::bad_alloc derives from std::exception, so this handler has to stand before the general
    // one.
    logError(1) << "Not enough memory." << std::endl;
    exitCode = 1;
  } catch (const std::exception& error) {
    logError(1) << "Error occured when executing command pipeline: " << error.what() << std::endl;
    exitCode = 1;
  } catch (...) {
    logError(1) << "Unknown error occured when executing command pipeline." << std::endl;
    exitCode = 1;
  }
  tsn::MetricsList::destroy(list);
  logInfo(3) << std::endl;
  emptyAssetStack();
  return exitCode;
}

} // namespace tsnx
