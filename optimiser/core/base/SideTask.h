#pragma once
// Work run on a thread of its own beside the caller's, whose
// parallel loops ask for a team of a given size: for a stage whose result
// is not read until later, so that it overlaps with the caller's own
// stages. The work must not touch what the caller writes meanwhile.
// wait() joins the thread and rethrows what the work threw; destruction
// without wait() joins it and drops the exception (the caller is unwinding
// then, and the work must not outlive what it reads).
#include <exception>
#include <functional>
#include <thread>
#include <utility>

#include <omp.h>

namespace tsn {

class SideTask {
public:
    SideTask(int threads, std::function<void()> work)
        : thread_([this, threads, work = std::move(work)] {
              omp_set_num_threads(threads < 1 ? 1 : threads);
              try {
                  work();
              } catch (...) {
                  failure_ = std::current_exception();
              }
          }) {}
    ~SideTask() {
        if (thread_.joinable()) thread_.join();
    }
    SideTask(const SideTask&) = delete;
    SideTask& operator=(const SideTask&) = delete;

    void wait() {
        if (thread_.joinable()) thread_.join();
        if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
    }

private:
    std::exception_ptr failure_;
    std::thread thread_;
};

} // namespace tsn
