#pragma once

// Test support: the independent trials of an accuracy table run on several
// threads, each thread with a state of its own (a renderer, a tracker), and
// their results come back in trial order, so that a table built from them is
// the one a single thread gives. Whatever a trial draws at random is drawn
// before, in the order of the single-threaded loop.

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace KRV::Testing {

/// The threads an accuracy table's trials run on: KW_ACCURACY_THREADS when it
/// is a positive number; otherwise, in optimised builds, the processors this
/// process may run on (taskset limits them) and two in the others, whose
/// tables are short and run beside many other tests.
inline unsigned accuracyTrialThreads() {
  if (const char* text = std::getenv("KW_ACCURACY_THREADS")) {
    const int value = std::atoi(text);
    if (value > 0) return static_cast<unsigned>(std::min(value, 256));
  }
#ifdef NDEBUG
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return static_cast<unsigned>(CPU_COUNT(&set));
  return std::max(1u, std::thread::hardware_concurrency());
#else
  return 2;
#endif
}

/// Calls `trial(state, i)` for every i in [0, count) on up to `threads`
/// threads and returns the results in the order of i. Each thread makes its
/// state with `makeState()` before its first trial and keeps it for the
/// trials it takes. The first exception of a trial stops the handing out of
/// further trials and is rethrown once every thread has ended.
template <typename MakeState, typename Trial>
auto runTrialsInParallel(std::size_t count, unsigned threads, MakeState makeState, Trial trial) {
  using State = std::invoke_result_t<MakeState&>;
  using Result = std::invoke_result_t<Trial&, State&, std::size_t>;
  std::vector<Result> results(count);
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  std::exception_ptr failure;
  std::mutex failureMutex;
  auto work = [&] {
    try {
      State state = makeState();
      for (std::size_t i = next++; i < count && !failed; i = next++) results[i] = trial(state, i);
    } catch (...) {
      std::lock_guard<std::mutex> lock(failureMutex);
      if (!failure) failure = std::current_exception();
      failed = true;
    }
  };
  const std::size_t helpers = std::min<std::size_t>(std::max(threads, 1u), count) - (count > 0 ? 1 : 0);
  std::vector<std::thread> pool;
  pool.reserve(helpers);
  for (std::size_t t = 0; t < helpers; ++t) pool.emplace_back(work);
  if (count > 0) work();
  for (std::thread& thread : pool) thread.join();
  if (failure) std::rethrow_exception(failure);
  return results;
}

}  // namespace KRV::Testing
