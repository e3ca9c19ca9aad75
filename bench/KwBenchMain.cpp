// Shared main of the benchmark programs. Runs the registered benchmarks and,
// for every pair "BM_X" / "BM_X_Reference", prints how our code compares with
// the library or hand-written code a user would otherwise reach for. With
// repetitions the ratio is that of the two medians, so it is printed also
// when only the aggregates are reported.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      // Keyed by the name without the aggregate's suffix, so that a pair is
      // found by the same name in both maps.
      if (run.run_type == Run::RT_Iteration)
        lastTimes_[run.run_name.str()] = run.GetAdjustedRealTime();
      else if (run.aggregate_name == "median")
        medianTimes_[run.run_name.str()] = run.GetAdjustedRealTime();
    }
  }

  void printRatios() const {
    const std::string suffix = "_Reference";
    for (const auto& [name, time] : lastTimes_) printRatio(name, suffix);
    for (const auto& [name, time] : medianTimes_)
      if (!lastTimes_.count(name)) printRatio(name, suffix);
  }

 private:
  // The median when the benchmark ran with repetitions, else its one run.
  double timeOf(const std::string& name) const {
    const auto median = medianTimes_.find(name);
    if (median != medianTimes_.end()) return median->second;
    const auto last = lastTimes_.find(name);
    return last == lastTimes_.end() ? 0.0 : last->second;
  }

  void printRatio(const std::string& reference, const std::string& suffix) const {
    const auto pos = reference.find(suffix);
    if (pos == std::string::npos) return;
    const std::string ours = reference.substr(0, pos) + reference.substr(pos + suffix.size());
    const double referenceTime = timeOf(reference);
    const double ourTime = timeOf(ours);
    if (referenceTime <= 0 || ourTime <= 0) return;
    std::printf("ratio %-50s ours/reference = %.3f%s\n", ours.c_str(), ourTime / referenceTime,
                medianTimes_.count(reference) && medianTimes_.count(ours) ? " (medians)" : "");
  }

  std::map<std::string, double> lastTimes_;
  std::map<std::string, double> medianTimes_;
};

// A --benchmark_min_time below 0.1 s (seconds, with or without the unit)
// marks a brief run: KW_BENCH_BRIEF=1 tells the programs (KwBenchBrief.h).
void markBriefRun(int argc, char** argv) {
  static const char kFlag[] = "--benchmark_min_time=";
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], kFlag, sizeof kFlag - 1) != 0) continue;
    const char* value = argv[i] + sizeof kFlag - 1;
    char* end = nullptr;
    const double seconds = std::strtod(value, &end);
    if (end != value && (*end == '\0' || std::strcmp(end, "s") == 0) && seconds < 0.1) setenv("KW_BENCH_BRIEF", "1", 0);
  }
}

}  // namespace

int main(int argc, char** argv) {
  markBriefRun(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatios();
  benchmark::Shutdown();
  return 0;
}
