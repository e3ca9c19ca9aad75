#include "Pipelines/KRVThreadPool.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <utility>

#include "PlatformUtils/KRVPlatformUtils.h"

namespace KRV {
namespace Threading {
namespace {

// How long a worker keeps looking after the pool's last activity (a task
// published or claimed), and the owner for the end of a batch, before they
// sleep on a futex. Waking a sleeping thread costs several microseconds;
// graph levels follow each other closely.
constexpr auto kSpinTime = std::chrono::microseconds(20);
// How long the owner may make no progress on its batch before the workers
// awake take tasks of it. Short tasks are cheaper to run on the owner's
// thread than to hand over; long ones still run in parallel after this delay.
constexpr auto kHelpDelay = std::chrono::microseconds(2);
constexpr int kPausesPerPoll = 16;
// Workers that keep spinning for work at the same time (the lookouts).
constexpr int32_t kLookouts = 2;

// The pool whose task the current thread runs, if any: a task's own
// submissions are posted instead of published.
thread_local const ThreadPool* insideTaskOf = nullptr;

inline void cpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

template <typename Done>
void spinUntil(Done done) {
  const auto deadline = std::chrono::steady_clock::now() + kSpinTime;
  for (unsigned i = 1; !done(); ++i) {
    cpuRelax();
    if ((i & 63) == 0 && std::chrono::steady_clock::now() > deadline) return;
  }
}

}  // namespace

ThreadPoolBase::~ThreadPoolBase() = default;

int32_t hardwareThreadCount() {
  const unsigned count = std::thread::hardware_concurrency();
  return count == 0 ? 1 : static_cast<int32_t>(std::min<unsigned>(count, 1u << 16));
}

ThreadPool::ThreadPool() { start(hardwareThreadCount()); }

ThreadPool::ThreadPool(int32_t numThreads) { start(std::max<int32_t>(numThreads, 1)); }

void ThreadPool::start(int32_t numThreads) {
  chunks_[0].store(new Task[kFirstChunkSize], std::memory_order_relaxed);
  workerCount_ = static_cast<uint64_t>(numThreads);
  workers_.reserve(static_cast<std::size_t>(numThreads));
  try {
    for (int32_t i = 0; i < numThreads; ++i) workers_.emplace_back([this] { workerLoop(); });
  } catch (...) {
    // Report the system error after stopping the workers already started.
    stopAndJoin();
    throw;
  }
}

ThreadPool::~ThreadPool() { stopAndJoin(); }

void ThreadPool::stopAndJoin() noexcept {
  stop_.store(true);
  workerWakeups_.fetch_add(1);
  workerWakeups_.notify_all();
  for (std::thread& worker : workers_)
    if (worker.joinable()) worker.join();
  workers_.clear();
  // Tasks never claimed are dropped with their slots.
  for (std::atomic<Task*>& chunk : chunks_) delete[] chunk.exchange(nullptr, std::memory_order_relaxed);
}

ThreadPool::Task& ThreadPool::slot(uint64_t indexInBatch) {
  // Chunk k starts at kFirstChunkSize * (2^k - 1).
  const uint64_t block = indexInBatch / kFirstChunkSize + 1;
  const int chunk = 63 - __builtin_clzll(block);
  const uint64_t offset = indexInBatch - kFirstChunkSize * ((uint64_t{1} << chunk) - 1);
  return chunks_[static_cast<std::size_t>(chunk)].load(std::memory_order_relaxed)[offset];
}

bool ThreadPool::hasUnclaimedTask() const {
  return claimed_.load(std::memory_order_relaxed) < published_.load(std::memory_order_seq_cst);
}

bool ThreadPool::runNextTask(bool byOwner) {
  uint64_t index = claimed_.load(std::memory_order_relaxed);
  for (;;) {
    if (stop_.load(std::memory_order_relaxed)) return false;
    // Acquiring the published count makes the task in its slot visible.
    if (index >= published_.load(std::memory_order_acquire)) return false;
    if (claimed_.compare_exchange_weak(index, index + 1, std::memory_order_acq_rel, std::memory_order_relaxed)) break;
  }
  // The batch of a claimed task cannot end (nor batchStart_ move) before the
  // task has finished.
  runTask(slot(index - batchStart_.load(std::memory_order_relaxed)));
  if (byOwner) {
    ++finishedByOwner_;
    return true;
  }
  finished_.fetch_add(1, std::memory_order_seq_cst);
  if (ownerSleeping_.load(std::memory_order_seq_cst)) {
    ownerWakeups_.fetch_add(1, std::memory_order_seq_cst);
    ownerWakeups_.notify_one();
  }
  return true;
}

void ThreadPool::runTask(Task& task) {
  const ThreadPool* outer = insideTaskOf;
  insideTaskOf = this;
  try {
    task();  // an empty function throws std::bad_function_call
  } catch (...) {
    std::lock_guard<std::mutex> lock(errorMutex_);
    error_ = std::current_exception();
  }
  insideTaskOf = outer;
  task = nullptr;  // release what the task holds before reporting it done
}

void ThreadPool::post(const Task& task) {
  // Counted before it is queued, and so before the posting task finishes:
  // wait() never sees the batch done while a posted task is still to come.
  postedOutstanding_.fetch_add(1, std::memory_order_seq_cst);
  try {
    std::lock_guard<std::mutex> lock(postedMutex_);
    posted_.push_back(task);
    postedWaiting_.fetch_add(1, std::memory_order_seq_cst);
  } catch (...) {
    postedOutstanding_.fetch_sub(1, std::memory_order_seq_cst);
    throw;
  }
  // The same handshakes as for the batch: a sleeper either is seen here or
  // sees the posted task in its last look.
  wakeWorkers(1);
  if (ownerSleeping_.load(std::memory_order_seq_cst)) {
    ownerWakeups_.fetch_add(1, std::memory_order_seq_cst);
    ownerWakeups_.notify_one();
  }
}

bool ThreadPool::hasPostedTask() const { return postedWaiting_.load(std::memory_order_seq_cst) > 0; }

bool ThreadPool::runPostedTask() {
  if (postedWaiting_.load(std::memory_order_acquire) == 0) return false;
  Task task;
  {
    std::lock_guard<std::mutex> lock(postedMutex_);
    if (posted_.empty()) return false;
    task = std::move(posted_.front());
    posted_.pop_front();
    postedWaiting_.fetch_sub(1, std::memory_order_seq_cst);
  }
  runTask(task);
  postedOutstanding_.fetch_sub(1, std::memory_order_seq_cst);
  if (ownerSleeping_.load(std::memory_order_seq_cst)) {
    ownerWakeups_.fetch_add(1, std::memory_order_seq_cst);
    ownerWakeups_.notify_one();
  }
  return true;
}

bool ThreadPool::hasClaimableTask() const {
  return helping_.load(std::memory_order_seq_cst) && hasUnclaimedTask();
}

void ThreadPool::wakeWorkers(uint64_t count) {
  if (count == 0 || sleepingWorkers_.load(std::memory_order_seq_cst) <= 0) return;
  workerWakeups_.fetch_add(1, std::memory_order_seq_cst);
  for (uint64_t i = 0; i < std::min(count, workerCount_); ++i) workerWakeups_.notify_one();
}

void ThreadPool::sleepUntilWork(bool lookout) {
  // Counted as sleeping before the last look at the batch: whoever wakes
  // workers either sees the sleeper and bumps the futex word, or is seen by
  // that look. A lookout stays awake while any task is unclaimed, the others
  // while a task may be taken.
  const uint32_t wakeups = workerWakeups_.load(std::memory_order_seq_cst);
  sleepingWorkers_.fetch_add(1, std::memory_order_seq_cst);
  const bool work = (lookout ? hasUnclaimedTask() : hasClaimableTask()) || hasPostedTask();
  if (!work && !stop_.load(std::memory_order_seq_cst)) workerWakeups_.wait(wakeups, std::memory_order_seq_cst);
  sleepingWorkers_.fetch_sub(1, std::memory_order_seq_cst);
}

bool ThreadPool::waitForClaimableTask() {
  uint64_t seenPublished = published_.load(std::memory_order_acquire);
  uint64_t seenClaimed = claimed_.load(std::memory_order_relaxed);
  bool moved = false;
  auto lastMove = std::chrono::steady_clock::now();
  for (unsigned i = 1;; ++i) {
    if (stop_.load(std::memory_order_relaxed) || postedWaiting_.load(std::memory_order_relaxed) > 0) return true;
    const uint64_t published = published_.load(std::memory_order_acquire);
    const uint64_t claimed = claimed_.load(std::memory_order_relaxed);
    if (claimed < published && helping_.load(std::memory_order_relaxed)) return true;
    if (published != seenPublished || claimed != seenClaimed) {
      seenPublished = published;
      seenClaimed = claimed;
      moved = true;
    }
    if ((i & 3) == 0) {
      const auto now = std::chrono::steady_clock::now();
      if (moved) {
        lastMove = now;
        moved = false;
      } else if (claimed < published && now - lastMove >= kHelpDelay) {
        // The owner is stuck in a task of its own, or away from wait(): help
        // with the rest of the batch, and wake a worker for every further
        // task that no one awake will take.
        helping_.store(true, std::memory_order_seq_cst);
        // Counted again after the flag: a task published meanwhile is either
        // seen here or its submit() sees the flag and wakes for it.
        // Claimed first: it never passes the count published after it.
        const uint64_t claimedNow = claimed_.load(std::memory_order_seq_cst);
        const uint64_t unclaimed = published_.load(std::memory_order_seq_cst) - claimedNow;
        const uint64_t others = unclaimed > 0 ? unclaimed - 1 : 0;
        const auto watching = static_cast<uint64_t>(std::max(lookouts_.load(std::memory_order_seq_cst) - 1, 0));
        wakeWorkers(others > watching ? others - watching : 0);
        return true;
      } else if (now - lastMove >= kSpinTime) {
        return false;
      }
    }
    // Poll at a gentle rate: every read of the counters competes with the
    // owner's writes to them.
    for (int pause = 0; pause < kPausesPerPoll; ++pause) cpuRelax();
  }
}

void ThreadPool::workerLoop() {
  PlatformUtils::setCurrentThreadName("Korvelle ThreadPool");
  while (!stop_.load(std::memory_order_acquire)) {
    if (runPostedTask()) continue;
    // A few workers spin as lookouts; the others go back to sleep at once
    // unless they can help right away, which keeps the owner's counters
    // free of needless readers. Only lookouts are counted: the owner and the
    // lookouts rely on a counted worker to watch the batch and to wake more
    // workers when the owner gets stuck, which a worker that only looks once
    // does not do.
    int32_t watching = lookouts_.load(std::memory_order_relaxed);
    bool lookout = false;
    while (watching < kLookouts &&
           !(lookout = lookouts_.compare_exchange_weak(watching, watching + 1, std::memory_order_seq_cst,
                                                       std::memory_order_relaxed))) {
    }
    if (lookout) {
      const bool claimable = waitForClaimableTask();
      lookouts_.fetch_sub(1, std::memory_order_seq_cst);
      if (claimable) {
        if (!runPostedTask()) runNextTask(false);
      } else {
        sleepUntilWork(true);
      }
    } else if (stop_.load(std::memory_order_relaxed) || hasClaimableTask() || hasPostedTask()) {
      if (!runPostedTask()) runNextTask(false);
    } else {
      sleepUntilWork(false);
    }
  }
}

ThreadPoolType ThreadPool::getType() { return MultiThreaded; }

void ThreadPool::submit(const Task& task) {
  if (insideTaskOf == this) return post(task);
  // Only the owner publishes, so published_ is its own counter.
  const uint64_t index = published_.load(std::memory_order_relaxed);
  uint64_t indexInBatch = index - batchStart_.load(std::memory_order_relaxed);
  const uint64_t block = indexInBatch / kFirstChunkSize + 1;
  const int chunk = 63 - __builtin_clzll(block);
  if (chunk >= kChunkCount || chunks_[static_cast<std::size_t>(chunk)].load(std::memory_order_relaxed) == nullptr) {
    if (finishedByOwner_ + finished_.load(std::memory_order_acquire) == index) {
      // Every task so far has finished without a wait(): start over at slot 0.
      batchStart_.store(index, std::memory_order_relaxed);
      indexInBatch = 0;
    } else {
      if (chunk >= kChunkCount) throw std::length_error("ThreadPool: too many tasks in one batch");
      chunks_[static_cast<std::size_t>(chunk)].store(new Task[kFirstChunkSize << chunk], std::memory_order_relaxed);
    }
  }
  slot(indexInBatch) = task;
  published_.store(index + 1, std::memory_order_seq_cst);
  // With a second task unclaimed and no lookout awake, wake one: it watches
  // the batch and, should the owner get stuck, wakes as many more as help.
  // Once workers help, wake one for every task beyond the owner's one and
  // one per lookout. A worker that stops looking checks the batch once
  // more before it sleeps, so no task is left behind by a stale count.
  if (sleepingWorkers_.load(std::memory_order_seq_cst) <= 0) return;
  const uint64_t unclaimed = index + 1 - claimed_.load(std::memory_order_seq_cst);
  const auto watching = static_cast<uint64_t>(std::max(lookouts_.load(std::memory_order_seq_cst), 0));
  if (helping_.load(std::memory_order_seq_cst) ? unclaimed > 1 + watching : unclaimed > 1 && watching == 0)
    wakeWorkers(1);
}

void ThreadPool::waitUntilFinished(uint64_t published) {
  // The batch first, then the posted tasks: a task posts before it finishes,
  // so once its finish is seen its posts are counted.
  auto finished = [&] {
    return finishedByOwner_ + finished_.load(std::memory_order_seq_cst) == published &&
           postedOutstanding_.load(std::memory_order_seq_cst) == 0;
  };
  for (;;) {
    if (runPostedTask()) continue;
    spinUntil([&] { return finished() || hasPostedTask(); });
    if (finished()) return;
    if (hasPostedTask()) continue;
    // The same handshake as the workers' sleep, with the owner's futex word.
    const uint32_t wakeups = ownerWakeups_.load(std::memory_order_seq_cst);
    ownerSleeping_.store(true, std::memory_order_seq_cst);
    if (!finished() && !hasPostedTask()) ownerWakeups_.wait(wakeups, std::memory_order_seq_cst);
    ownerSleeping_.store(false, std::memory_order_relaxed);
  }
}

void ThreadPool::wait() {
  // Tasks the owner runs here post their own submissions, so the batch stays
  // as published.
  while (runPostedTask() || runNextTask(true)) {
  }
  const uint64_t published = published_.load(std::memory_order_relaxed);
  waitUntilFinished(published);
  // Every task has finished, so no worker holds a claim: the next batch
  // reuses the slots from the start, and is left to the owner at first.
  batchStart_.store(published, std::memory_order_relaxed);
  helping_.store(false, std::memory_order_relaxed);
  std::exception_ptr failure;
  {
    std::lock_guard<std::mutex> lock(errorMutex_);
    failure = std::exchange(error_, nullptr);
  }
  if (failure) std::rethrow_exception(failure);
}

uint64_t ThreadPool::getNumThreads() { return workers_.size(); }

ThreadPoolSingleThreaded::~ThreadPoolSingleThreaded() = default;

ThreadPoolType ThreadPoolSingleThreaded::getType() { return SingleThreaded; }

void ThreadPoolSingleThreaded::submit(const Task& task) { task(); }

void ThreadPoolSingleThreaded::wait() {}

uint64_t ThreadPoolSingleThreaded::getNumThreads() { return 1; }

std::unique_ptr<ThreadPoolBase> createThreadPool(ThreadPoolType type) {
  if (type == MultiThreaded) return std::make_unique<ThreadPool>(hardwareThreadCount());
  return std::make_unique<ThreadPoolSingleThreaded>();
}

}  // namespace Threading
}  // namespace KRV
