#include "kit/Base/Base_Threads.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <exception>
#include <string>
#include <thread>
#include <vector>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include "kit/Base/Base_Logger.h"

namespace ferrox {

namespace {

std::atomic<unsigned> theLimit{0};

// The value of FERROX_THREADS: digits only, 1 or more, at most 4096.
unsigned ParseLimit(const char* text, bool& valid) {
  valid = false;
  if (!text || !*text) return 0;
  unsigned long value = 0;
  for (const char* c = text; *c; ++c) {
    if (*c < '0' || *c > '9') return 0;
    value = value * 10 + static_cast<unsigned long>(*c - '0');
    if (value > 4096) return 0;
  }
  if (value == 0) return 0;
  valid = true;
  return static_cast<unsigned>(value);
}

}  // namespace

unsigned Base_Threads::EnvironmentLimit() {
  const char* text = std::getenv(kEnvironmentVariable);
  if (!text) return 0;
  bool valid = false;
  const unsigned limit = ParseLimit(text, valid);
  if (!valid) {
    static std::atomic<bool> warned{false};
    Base_Logger& logger = Base_Logger::GlobalInstance();
    if (!warned.exchange(true) && logger.CanAccept(Base_Logger::Warning)) {
      logger.ForcedLog(Base_Logger::Warning,
                       Base_UTF16String(std::string(kEnvironmentVariable) + "='" + text +
                                        "' is not a positive whole number; the machine's thread count is used"),
                       {__FILE__, __func__, __LINE__});
    }
  }
  return limit;
}

unsigned Base_Threads::Count() {
  const unsigned machine = std::max(1u, std::thread::hardware_concurrency());
  unsigned limit = theLimit.load(std::memory_order_relaxed);
  if (limit == 0) limit = EnvironmentLimit();
  return limit == 0 ? machine : std::min(machine, limit);
}

void Base_Threads::SetLimit(unsigned limit) noexcept { theLimit.store(limit, std::memory_order_relaxed); }

namespace {

// Whether this thread runs a task of a ForEach in its arena: a ForEach
// inside it runs in that arena, so that nested loops keep to the thread
// count.
thread_local bool theInArena = false;

}  // namespace

void Base_Threads::ForEach(std::size_t count, const std::function<void(std::size_t)>& task) {
  if (count == 0) return;
  std::vector<std::exception_ptr> failures(count);
  const auto run = [&](std::size_t i) {
    const bool outer = theInArena;
    theInArena = true;
    try {
      task(i);
    } catch (...) {
      failures[i] = std::current_exception();
    }
    theInArena = outer;
  };
  const unsigned threads = Count();
  const auto loop = [&] {
    if (threads <= 1 || count == 1) {
      for (std::size_t i = 0; i < count; ++i) run(i);
      return;
    }
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count, 1),
                      [&](const tbb::blocked_range<std::size_t>& range) {
                        for (std::size_t i = range.begin(); i != range.end(); ++i) run(i);
                      },
                      tbb::simple_partitioner());
  };
  if (theInArena) {
    // A task of an outer ForEach: its arena holds the count already.
    loop();
  } else {
    // oneTBB's threads, in an arena of the count: loops the tasks run
    // themselves on TBB (OpenCASCADE's mesher among them) share these
    // threads instead of adding their own, and use those the tasks leave
    // idle (an arena of fewer threads than the count, as many as the tasks,
    // would keep a lone large task's loops to those). A lone task, or a
    // count of one, runs in the arena too: outside it those loops would take
    // every core of the machine, whatever the count.
    tbb::task_arena arena(static_cast<int>(threads));
    arena.execute(loop);
  }
  for (const std::exception_ptr& failure : failures) {
    if (failure) std::rethrow_exception(failure);
  }
}

}  // namespace ferrox
