// Worker threads for the banded colour kernels. They are started on the
// first large conversion and wait on a condition variable between frames, so
// a frame costs a wake-up instead of thread starts.

#include "ApplicationFramework/KRVVideoBaseBands.h"

#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace KRV::ColourBands {

namespace {

class Workers {
 public:
  Workers() : owner(getpid()) {
    const unsigned hardware = std::thread::hardware_concurrency();
    const size_t wanted = std::min<size_t>(kMaxBands, hardware > 1 ? hardware : 1) - 1;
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

  // False when the workers are in use by another call or belong to the parent
  // of a forked process; the caller then runs the bands itself.
  bool run(size_t bands, BandFunction task, const void* context) {
    if (started == 0 || getpid() != owner) return false;
    std::unique_lock<std::mutex> busy(inUse, std::try_to_lock);
    if (!busy.owns_lock()) return false;
    {
      std::lock_guard<std::mutex> lock(mutex);
      job = Job{task, context, bands};
      next = 0;
      unfinished = bands;
      ++generation;
    }
    wake.notify_all();
    runAvailable();
    std::unique_lock<std::mutex> lock(mutex);
    finished.wait(lock, [this] { return unfinished == 0; });
    return true;
  }

 private:
  struct Job {
    BandFunction task = nullptr;
    const void* context = nullptr;
    size_t bands = 0;
  };

  // Takes bands of the current job until none is left.
  void runAvailable() {
    for (;;) {
      size_t band;
      Job current;
      {
        std::lock_guard<std::mutex> lock(mutex);
        if (next >= job.bands) return;
        band = next++;
        current = job;
      }
      current.task(current.context, band);
      bool last;
      {
        std::lock_guard<std::mutex> lock(mutex);
        last = --unfinished == 0;
      }
      if (last) finished.notify_all();
    }
  }

  void work() {
    unsigned long long seen = 0;
    for (;;) {
      {
        std::unique_lock<std::mutex> lock(mutex);
        wake.wait(lock, [&] { return stopping || generation != seen; });
        if (stopping) return;
        seen = generation;
      }
      runAvailable();
    }
  }

  const pid_t owner;
  std::thread threads[kMaxBands];
  size_t started = 0;
  std::mutex inUse;  // one banded call at a time
  std::mutex mutex;  // guards the fields below
  std::condition_variable wake, finished;
  Job job;
  size_t next = 0, unfinished = 0;
  unsigned long long generation = 0;
  bool stopping = false;
};

Workers& workers() {
  static Workers w;
  return w;
}

}  // namespace

size_t bandCount(int count, size_t pixelsPerItem) {
  if (count <= 1) return 1;
  const size_t total = static_cast<size_t>(count) * pixelsPerItem;
  if (total < 2 * kPixelsPerBand) return 1;
  const size_t threads = workers().threadCount() + 1;
  return std::min<size_t>({kBandsPerThread * threads, total / kPixelsPerBand, static_cast<size_t>(count)});
}

void runBands(size_t bands, BandFunction task, const void* context) {
  if (bands > 1 && workers().run(bands, task, context)) return;
  for (size_t band = 0; band < bands; ++band) task(context, band);
}

}  // namespace KRV::ColourBands
