// The team a decimation's loops ask for on a busy machine: the runnable
// count read from /proc/stat, and the team it leaves.
#include "decimation/LoadAwareThreads.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <string>

namespace {

TEST(LoadAwareThreadsTest, RunnableCountIsReadFromItsLineOnly) {
    const struct {
        const char* text;
        int count;
    } cases[] = {
        {"cpu  1 2 3\nctxt 5\nprocs_running 12\nprocs_blocked 0\n", 12},
        {"procs_running 1\n", 1},
        {"cpu 1\nprocs_running 7", 7},
        {"cpu 1\nxprocs_running 9\nprocs_running 3\n", 3},
        {"cpu 1\nprocs_blocked 4\n", -1},
        {"procs_running \n", -1},
        {"procs_running -3\n", -1},
        {"procs_running 12x\n", -1},
        {"procs_running 99999999999999999999\n", -1},
        {"", -1},
    };
    for (const auto& c : cases) EXPECT_EQ(tsn::runnableTasksIn(c.text), c.count) << c.text;
}

TEST(LoadAwareThreadsTest, TeamTakesTheFreeProcessorsWithinTwoAndWhatIsWanted) {
    const struct {
        int wanted, processors, others, team;
    } cases[] = {
        {15, 15, 0, 15},  // an idle machine: every thread
        {15, 15, 6, 9},   // the processors others leave
        {15, 15, 40, 2},  // oversubscribed: two still
        {8, 15, 0, 8},    // never more than wanted
        {1, 15, 40, 1},   // nor more than one where one is wanted
        {15, 15, -1, 15}, // load not known: as wanted
        {0, 15, 0, 1},    // at least one
    };
    for (const auto& c : cases)
        EXPECT_EQ(tsn::teamForLoad(c.wanted, c.processors, c.others), c.team)
            << c.wanted << " " << c.processors << " " << c.others;
}

TEST(LoadAwareThreadsTest, ThreadSettingComesBackAndIsNeverRaised) {
    const int before = omp_get_max_threads();
    omp_set_num_threads(3);
    {
        const tsn::LoadAwareThreads team;
        EXPECT_GE(omp_get_max_threads(), 2);
        EXPECT_LE(omp_get_max_threads(), 3);
    }
    EXPECT_EQ(omp_get_max_threads(), 3);
    omp_set_num_threads(before);
}

} // namespace
