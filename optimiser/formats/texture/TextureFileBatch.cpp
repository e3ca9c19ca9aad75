/*
 * Writes a batch of texture files, the quick ones in job order on the calling thread and the KTX2
 * ones afterwards on a pool of workers. The workers draw job indices from a shared atomic counter,
 * and a mutex guards the finished count and the first exception. The calling thread encodes no
 * KTX2 file itself; it sleeps on a condition variable and turns the count into progress lines.
 * Shared source pixels have to be loaded before the pool starts.
 */
#include "texture/TextureFileBatch.h"

#include "settings/Progress.h"
#include "settings/Settings.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace tsnx::TextureIO {

unsigned ktxFileWorkers(std::size_t files) {
    // hardware_concurrency may return 0 when the number is unknown, hence the floor of 1.
    unsigned limit = std::max(1u, std::thread::hardware_concurrency());
    const IntSetting* setting = getIntSetting(IntSettingId::GeneralMaxConcurrentThreads);
    // The setting can only lower the limit; a missing, zero or negative one leaves it alone. With
    // 16 hardware threads and a setting of 4, ten files get 4 workers and three files get 3.
    if (setting && setting->value > 0) limit = std::min(limit, unsigned(setting->value));
    return unsigned(std::min<std::size_t>(limit, std::max<std::size_t>(files, 1)));
}

void runKtx2Encodings(std::size_t count, const std::function<void(std::size_t)>& encode) {
    if (count == 0) return;
    ConsoleProgressBar bar;
    bar.setRange(0, double(count));
    ProgressListenerWrapper progress(&bar);
    progress.beginPhase(1, 100);

    std::mutex mutex;
    std::condition_variable changed;
    std::size_t done = 0;
    std::atomic<std::size_t> next{0};
    std::exception_ptr failure;
    const auto work = [&] {
        for (;;) {
            // fetch_add gives each index to exactly one worker. A worker that draws an index at or
            // past count has nothing left to do and ends.
            const std::size_t index = next.fetch_add(1);
            if (index >= count) return;
            // An exception leaving a thread function would terminate the program, so it is carried
            // out as a pointer. The encoding still counts as done, otherwise the reporting loop
            // would wait forever.
            std::exception_ptr error;
            try {
                encode(index);
            } catch (...) {
                error = std::current_exception();
            }
            const std::lock_guard<std::mutex> lock(mutex);
            if (error && !failure) failure = error;
            ++done;
            changed.notify_one();
        }
    };
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < ktxFileWorkers(count); ++t) workers.emplace_back(work);
    {
        std::unique_lock<std::mutex> lock(mutex);
        std::size_t reported = 0;
        for (;;) {
            // Every wake-up reports the count: one update line per encoding
            // that finished since the last one (several may finish before
            // this thread wakes), else the keep-alive check of the progress
            // channel.
            const std::size_t finished = done;
            // Progress is printed without the lock so that workers can record their results
            // meanwhile. The wait below compares done with the finished snapshot, so an encoding
            // that ends during the printing is noticed at once.
            lock.unlock();
            // With 2 reported and 5 finished, the loop sends 3, 4 and 5. Equal counts, as on the
            // first pass or after a timeout, repeat the current value.
            if (finished == reported) progress.update(double(finished));
            while (reported < finished) progress.update(double(++reported));
            lock.lock();
            if (finished == count) break;
            // The one-second limit brings the thread back for the keep-alive check even when no
            // encoding finishes.
            changed.wait_for(lock, std::chrono::seconds(1), [&] { return done != finished; });
        }
    }
    // The workers use this function's locals by reference, so they must all have ended before it
    // returns or rethrows.
    for (std::thread& worker : workers) worker.join();
    progress.finish();
    if (failure) std::rethrow_exception(failure);
}

void exportTextureFiles(const std::string& directory, std::vector<TextureFileJob>& jobs) {
    std::vector<TextureFileJob*> ktxJobs;
    for (TextureFileJob& job : jobs) {
        if (job.ktx) {
            ktxJobs.push_back(&job);
            continue;
        }
        job.written = exportTextureImage(directory, job.fileName, job.image, job.kind, &job.info, true, job.allowCopy);
    }
    if (ktxJobs.empty()) return;

    // Pixels made on first use (a split channel shares its source image with
    // others) are made here, one image at a time, before the workers only
    // read them.
    for (TextureFileJob* job : ktxJobs)
        if (job->image) job->image->load();
    runKtx2Encodings(ktxJobs.size(), [&](std::size_t index) {
        // Each index belongs to one worker, so the job's result fields are written without a lock.
        TextureFileJob& job = *ktxJobs[index];
        job.written = exportTextureImage(directory, job.fileName, job.image, job.kind, &job.info, true, job.allowCopy);
    });
}

} // namespace tsnx::TextureIO
