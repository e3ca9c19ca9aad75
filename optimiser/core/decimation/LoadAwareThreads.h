#pragma once
// The team a decimation's parallel loops ask for, fitted to the processors
// that are free when the run starts them. The set-up's loops each end in a
// barrier: on a machine with more runnable tasks than processors, a team of
// all threads waits at every one of them for the thread the scheduler took
// away last, and its idle threads take processors from the run's own
// serial loop. On the machines measured (15 processors, 20 to 50 runnable
// tasks) a run of the 1 M-triangle helmet to 50 % took 2.3 to 2.5 s with
// 15 threads and 1.7 to 1.9 s with two. Only the team size changes: the
// results of every loop do not depend on it.
#include <string>

namespace tsn {

// The count of runnable tasks in the text of /proc/stat (its
// "procs_running" line), or -1 when it has none.
int runnableTasksIn(const std::string& stat);

// The team size for loops asked for up to `wanted` threads on `processors`
// processors on which `others` tasks of other processes run or wait to
// run: the processors they leave, at least two (one where fewer are
// wanted) and at most `wanted`. A negative count (not known) leaves
// `wanted`.
int teamForLoad(int wanted, int processors, int others);

// While it lives, the calling thread's parallel regions ask for the team
// teamForLoad gives for the machine as it is when it is made: the runnable
// tasks of /proc/stat less this process's own runnable threads (unchanged
// where either cannot be read). The thread's own setting comes back when it
// goes. Made and destroyed on the same thread.
class LoadAwareThreads {
public:
    LoadAwareThreads();
    ~LoadAwareThreads();
    LoadAwareThreads(const LoadAwareThreads&) = delete;
    LoadAwareThreads& operator=(const LoadAwareThreads&) = delete;

private:
    int previous_;
};

} // namespace tsn
