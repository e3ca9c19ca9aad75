// Processor time of a started worker, measured with getrusage over the whole
// process (worker thread, pool workers and the pumping host thread): paused
// with a tracker loaded, and tracking at 30 frames per second with the
// pipeline graph inline or on the thread pool ("multiThreadedGraph"). The
// argument is the number of event test devices: they share the graph's first
// level, so a pool keeps up to that many minus one of its workers busy.
// Counter "cpu_percent" is the process's processor time over the wall time,
// in percent of one core (it includes the host thread that sleeps and wakes
// between iterations, and threads still finishing the load); counter
// "worker_thread_cpu_percent" is that of the worker thread alone.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "kwSDK.h"

namespace {

using Clock = std::chrono::steady_clock;

double processCpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The worker thread's processor time (from its schedstat), 0 when unknown.
double threadCpuSeconds(long tid) {
  if (tid == 0) return 0.0;
  std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/schedstat");
  double nanoseconds = 0.0;
  in >> nanoseconds;
  return in ? nanoseconds * 1e-9 : 0.0;
}

// The ids of the threads named "Korvelle Worker".
std::set<long> workerThreads() {
  std::set<long> ids;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(entry.path() / "comm");
    std::string name;
    std::getline(comm, name);
    if (name == "Korvelle Worker") ids.insert(std::stol(entry.path().filename().string()));
  }
  return ids;
}

// Starts the worker and returns its thread's id (the one new thread of that
// name once it has named itself), 0 when it cannot be told.
long startWorker(kwWorker* worker) {
  const std::set<long> before = workerThreads();
  kwWorker_Start(worker);
  for (int tries = 0; tries < 500; ++tries) {
    std::vector<long> fresh;
    for (long id : workerThreads())
      if (!before.count(id)) fresh.push_back(id);
    if (fresh.size() == 1) return fresh.front();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return 0;
}

std::string trackerConfig(int devices, bool multiThreadedGraph) {
  std::string inputs;
  for (int i = 0; i < devices; ++i)
    inputs += std::string(i ? "," : "") + R"({"type":"EventTest","name":"eventTestDevice)" + std::to_string(i) + "\"}";
  return std::string(R"({"type":"KorvelleTrackerConfig","version":1,)") +
         R"("tracker":{"type":"eventTestTracker","version":1},"inputs":[)" + inputs + "]," +
         R"("_overwrite":{"multiThreadedGraph":)" + (multiThreadedGraph ? "true" : "false") + "}}";
}

// Escapes a JSON text as a JSON string value.
std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

struct Answer {
  bool done = false;
  bool failed = false;
};

void onAnswer(const char* error, const char*, void* clientData) {
  auto* answer = static_cast<Answer*>(clientData);
  answer->done = true;
  answer->failed = error != nullptr;
}

void onFrame(kwExtrinsicDataWrapper*, void* clientData) { ++*static_cast<long*>(clientData); }

// Pushes the command and pumps answers until it is answered; false on an error.
bool runCommand(kwWorker* worker, const std::string& command) {
  Answer answer;
  if (!kwWorker_PushJsonCommand(worker, command.c_str(), onAnswer, &answer)) return false;
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  while (!answer.done && Clock::now() < deadline) {
    kwWorker_ProcessCallbacks(worker);
    if (!answer.done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return answer.done && !answer.failed;
}

void measure(benchmark::State& state, bool tracking, bool multiThreadedGraph) {
  const int devices = static_cast<int>(state.range(0));
  kwWorker* worker = kwNew_Worker();
  long frames = 0;
  kwWorker_AddExtrinsicDataListener(worker, onFrame, &frames);
  const long workerThread = startWorker(worker);
  const std::string load = R"({"name":"createTrackerFromString","param":{"str":)" +
                           quoted(trackerConfig(devices, multiThreadedGraph)) + "}}";
  if (!runCommand(worker, load) || (tracking && !runCommand(worker, R"({"name":"runTracking"})"))) {
    state.SkipWithError("the tracker did not load or start");
    kwDelete_Worker(worker);
    return;
  }
  if (tracking) {
    // Measure from a frame boundary on.
    while (frames == 0) kwWorker_WaitEvents(worker, 1000);
  }
  const long framesBefore = frames;
  const double cpuBefore = processCpuSeconds();
  const double workerCpuBefore = threadCpuSeconds(workerThread);
  const auto wallBefore = Clock::now();
  for (auto _ : state) {
    if (tracking)
      kwWorker_WaitEvents(worker, 1000);  // one frame
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  const double wall = std::chrono::duration<double>(Clock::now() - wallBefore).count();
  state.counters["cpu_percent"] = 100.0 * (processCpuSeconds() - cpuBefore) / wall;
  state.counters["worker_thread_cpu_percent"] = 100.0 * (threadCpuSeconds(workerThread) - workerCpuBefore) / wall;
  state.counters["frames"] = static_cast<double>(frames - framesBefore);
  kwWorker_Stop(worker);
  kwDelete_Worker(worker);
}

void BM_WorkerCpuPaused(benchmark::State& state) { measure(state, false, true); }
BENCHMARK(BM_WorkerCpuPaused)->Arg(1)->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_WorkerCpuTracking30fps(benchmark::State& state) { measure(state, true, false); }
BENCHMARK(BM_WorkerCpuTracking30fps)->Arg(1)->Arg(4)->Iterations(30)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_WorkerCpuTracking30fpsMultiThreadedGraph(benchmark::State& state) { measure(state, true, true); }
BENCHMARK(BM_WorkerCpuTracking30fpsMultiThreadedGraph)
    ->Arg(1)
    ->Arg(4)
    ->Iterations(30)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
