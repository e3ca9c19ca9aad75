// Worker threads for the banded colour kernels. They are started on the
// first large conversion and wait on a condition variable between frames, so
// a frame costs a wake-up instead of thread starts; a frame wakes only the
// workers its bands keep busy, and the bands are claimed without a lock.
// After a job a worker watches for the next one for a short while before it
// sleeps: frames of a video loop follow each other closely, and on a busy
// machine a sleeping thread takes longer to wake than a band takes to run.

#include "ApplicationFramework/KRVVideoBaseBands.h"

#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace KRV::ColourBands {

namespace {

// How long a worker watches for the next job after finishing one.
constexpr std::chrono::microseconds kWatchAfterJob(200);

inline void relax() {
#if defined(__x86_64__) || defined(__i386__)
  _mm_pause();
#else
  std::this_thread::yield();
#endif
}

class Workers {
 public:
  Workers() : owner(getpid()) {
    const size_t wanted = std::min<size_t>(kMaxBands, processors()) - 1;
    for (size_t i = 0; i < wanted; ++i) {
      try {
        threads[started] = std::thread([this] { work(); });
        ++started;
      } catch (const std::system_error&) {
        break;
      }
    }
  }

  ~Workers() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      stopping = true;
    }
    wake.notify_all();
    for (size_t i = 0; i < started; ++i) threads[i].join();
  }

  size_t threadCount() const { return started; }

  // The processors this process may run on (a process pinned to fewer than
  // the machine has gains nothing from more threads), at least 1.
  static size_t processors() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return static_cast<size_t>(CPU_COUNT(&set));
    const unsigned hardware = std::thread::hardware_concurrency();
    return hardware > 1 ? hardware : 1;
  }

  // False when the bands are worth no second thread, when the workers are in
  // use by another call or belong to the parent of a forked process; the
  // caller then runs the bands itself.
  bool run(size_t bands, BandFunction task, const void* context) {
    const size_t helpers = std::min(started, (bands + kBandsPerThread - 1) / kBandsPerThread - 1);
    if (helpers == 0 || getpid() != owner) return false;
    std::unique_lock<std::mutex> busy(inUse, std::try_to_lock);
    if (!busy.owns_lock()) return false;
    const Job current{task, context, bands};
    uint32_t generation;
    {
      std::lock_guard<std::mutex> lock(mutex);
      job = current;
      generation = ++jobGeneration;
      published.store(generation, std::memory_order_release);
      unfinished.store(static_cast<uint32_t>(bands), std::memory_order_relaxed);
      claims.store(uint64_t(generation) << 32, std::memory_order_release);
    }
    // Only the workers the bands keep busy; the others sleep on.
    for (size_t i = 0; i < helpers; ++i) wake.notify_one();
    runAvailable(current, generation);
    // The bands other threads still run; their writes are visible once the
    // count reaches 0. The caller watches the count for a while before it
    // sleeps on it, for the same reason the workers watch for jobs: the last
    // band usually ends sooner than a sleeping thread is woken.
    const auto until = std::chrono::steady_clock::now() + kWatchAfterJob;
    bool watching = true;
    for (uint32_t left = unfinished.load(std::memory_order_acquire); left != 0;
         left = unfinished.load(std::memory_order_acquire)) {
      if (watching) {
        for (int i = 0; i < 64; ++i) relax();
        watching = std::chrono::steady_clock::now() < until;
        continue;
      }
      unfinished.wait(left, std::memory_order_acquire);
    }
    return true;
  }

 private:
  struct Job {
    BandFunction task = nullptr;
    const void* context = nullptr;
    size_t bands = 0;
  };

  // Takes bands of the job of `generation` until none is left. A band is
  // claimed by advancing the counter that carries the job's generation in
  // its upper half, so a worker that wakes late cannot take a band of a
  // later job with the task of an earlier one.
  void runAvailable(const Job& current, uint32_t generation) {
    for (;;) {
      uint64_t claim = claims.load(std::memory_order_acquire);
      do {
        if (uint32_t(claim >> 32) != generation || (claim & 0xFFFFFFFFu) >= current.bands) return;
      } while (!claims.compare_exchange_weak(claim, claim + 1, std::memory_order_acq_rel));
      current.task(current.context, static_cast<size_t>(claim & 0xFFFFFFFFu));
      if (unfinished.fetch_sub(1, std::memory_order_acq_rel) == 1) unfinished.notify_all();
    }
  }

  // Returns once a job other than `seen` was published or the watch time is over.
  void watchForJob(uint32_t seen) const {
    const auto until = std::chrono::steady_clock::now() + kWatchAfterJob;
    for (;;) {
      for (int i = 0; i < 64; ++i) {
        if (published.load(std::memory_order_acquire) != seen) return;
        relax();
      }
      if (std::chrono::steady_clock::now() >= until) return;
    }
  }

  void work() {
    uint32_t seen = 0;
    for (;;) {
      Job current;
      if (seen != 0) watchForJob(seen);
      {
        std::unique_lock<std::mutex> lock(mutex);
        wake.wait(lock, [&] { return stopping || jobGeneration != seen; });
        if (stopping) return;
        seen = jobGeneration;
        current = job;
      }
      runAvailable(current, seen);
    }
  }

  const pid_t owner;
  std::thread threads[kMaxBands];
  size_t started = 0;
  std::mutex inUse;  // one banded call at a time
  std::mutex mutex;  // guards job, jobGeneration and stopping
  std::condition_variable wake;
  Job job;
  uint32_t jobGeneration = 0;
  bool stopping = false;
  std::atomic<uint32_t> published{0};  // jobGeneration, for the workers' watch
  std::atomic<uint64_t> claims{0};  // generation << 32 | next band
  std::atomic<uint32_t> unfinished{0};
};

Workers& workers() {
  static Workers w;
  return w;
}

}  // namespace

size_t threadBudget() { return workers().threadCount() + 1; }

size_t bandCount(int count, size_t pixelsPerItem) {
  if (count <= 1) return 1;
  const size_t total = static_cast<size_t>(count) * pixelsPerItem;
  // Checked before the workers are asked for, so that small frames never start them.
  if (total < 2 * kPixelsPerThread) return 1;
  const size_t threads = std::min(workers().threadCount() + 1, total / kPixelsPerThread);
  if (threads <= 1) return 1;
  return std::min<size_t>({kBandsPerThread * threads, total / kPixelsPerBand, static_cast<size_t>(count)});
}

void runBands(size_t bands, BandFunction task, const void* context) {
  if (bands > 1 && workers().run(bands, task, context)) return;
  for (size_t band = 0; band < bands; ++band) task(context, band);
}

}  // namespace KRV::ColourBands
