#include "decimation/LoadAwareThreads.h"

#include <omp.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__linux__)
#include <dirent.h>
#endif

namespace tsn {
namespace {

// The machine's /proc/stat, or empty where there is none.
std::string readStat() {
    std::string text;
#if defined(__linux__)
    if (std::FILE* file = std::fopen("/proc/stat", "r")) {
        char buffer[4096];
        std::size_t got = 0;
        while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
        std::fclose(file);
    }
#endif
    return text;
}

// How many of this process's threads run or wait to run (the caller among
// them), or -1 where that cannot be read. Worker threads that still spin
// after a parallel region count among the machine's runnable tasks, but
// they are the run's own.
int ownRunnableThreads() {
#if defined(__linux__)
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks) return -1;
    int running = 0;
    while (const dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
        const std::string path = std::string("/proc/self/task/") + entry->d_name + "/stat";
        std::FILE* file = std::fopen(path.c_str(), "r");
        if (!file) continue;
        char buffer[512];
        const std::size_t got = std::fread(buffer, 1, sizeof buffer - 1, file);
        std::fclose(file);
        buffer[got] = '\0';
        // The state follows the command name, which ends at the last ')'.
        const char* close = std::strrchr(buffer, ')');
        if (close && close[1] == ' ' && close[2] == 'R') ++running;
    }
    closedir(tasks);
    return std::max(running, 1);
#else
    return -1;
#endif
}

} // namespace

int runnableTasksIn(const std::string& stat) {
    static const char kKey[] = "procs_running ";
    std::size_t at = 0;
    while ((at = stat.find(kKey, at)) != std::string::npos) {
        if (at == 0 || stat[at - 1] == '\n') break;
        ++at;
    }
    if (at == std::string::npos) return -1;
    const char* digits = stat.c_str() + at + sizeof kKey - 1;
    if (*digits < '0' || *digits > '9') return -1;
    char* end = nullptr;
    errno = 0;
    const long count = std::strtol(digits, &end, 10);
    if (errno != 0 || count < 0 || count > 1000000 || (*end != '\n' && *end != '\0' && *end != ' ')) return -1;
    return int(count);
}

int teamForLoad(int wanted, int processors, int others) {
    wanted = std::max(wanted, 1);
    if (others < 0 || processors < 1) return wanted;
    return std::clamp(processors - others, std::min(2, wanted), wanted);
}

LoadAwareThreads::LoadAwareThreads() : previous_(omp_get_max_threads()) {
    const int machine = runnableTasksIn(readStat()), own = ownRunnableThreads();
    const int others = machine < 0 || own < 0 ? -1 : std::max(machine - own, 0);
    const int team = teamForLoad(previous_, omp_get_num_procs(), others);
    if (team != previous_) omp_set_num_threads(team);
}

LoadAwareThreads::~LoadAwareThreads() {
    if (omp_get_max_threads() != previous_) omp_set_num_threads(previous_);
}

} // namespace tsn
