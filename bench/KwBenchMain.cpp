// Shared main of the benchmark programs. Runs the registered benchmarks and,
// for every pair "BM_X" / "BM_X_Reference", prints how our code compares with
// the library or hand-written code a user would otherwise reach for.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      times_[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
  }

  void printRatios() const {
    for (const auto& [name, time] : times_) {
      const std::string suffix = "_Reference";
      const auto pos = name.find(suffix);
      if (pos == std::string::npos) continue;
      const std::string ours = name.substr(0, pos) + name.substr(pos + suffix.size());
      const auto it = times_.find(ours);
      if (it == times_.end() || time <= 0) continue;
      std::printf("ratio %-50s ours/reference = %.3f\n", ours.c_str(), it->second / time);
    }
  }

 private:
  std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatios();
  benchmark::Shutdown();
  return 0;
}
