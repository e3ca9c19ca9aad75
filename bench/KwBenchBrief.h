#pragma once
// Whether this benchmark run is a brief one (CI runs every program with
// --benchmark_min_time=0.01): the shared main sets KW_BENCH_BRIEF=1 when the
// minimum time asked for is below 0.1 s, and a user may set it by hand.
// Programs whose single iterations take seconds measure a smaller input then,
// so that the brief run stays a check that the pairs run, not a measurement.
#include <cstdlib>
#include <cstring>

namespace kw {

inline bool benchBrief() {
  const char* brief = std::getenv("KW_BENCH_BRIEF");
  return brief && *brief && std::strcmp(brief, "0") != 0;
}

// The full size, or the brief one in a brief run.
template <typename T>
T benchSize(T full, T brief) {
  return benchBrief() ? brief : full;
}

}  // namespace kw
