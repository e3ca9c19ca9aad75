// tsnx, the model optimiser's command-line program.

#include "cli/Program.h"
#include "settings/Settings.h"

#include <cstdlib>

#include <unistd.h>

namespace {

// Threads waiting for the next parallel stage sleep instead of spinning: the
// stages are short and far apart (a decimation's collapses run on one thread
// between them), and spinning workers burned twice the processor time of the
// whole run for a few percent of its wall time. The OpenMP runtime reads its
// wait policy when it is loaded, so a start without one chosen runs itself
// again with it; a policy set by the caller is kept.
void waitPassivelyBetweenParallelStages(char** argv) {
#if defined(__linux__)
  if (std::getenv("OMP_WAIT_POLICY") != nullptr) return;
  if (setenv("OMP_WAIT_POLICY", "PASSIVE", 1) != 0) return;
  execv("/proc/self/exe", argv);
  // Not replaced: the run goes on with the runtime's default policy.
#else
  (void)argv;
#endif
}

} // namespace

int main(int argc, char** argv) {
  if (argc > 0) waitPassivelyBetweenParallelStages(argv);
  // Every setting holds its default before any option is read.
  tsnx::initSettingsStore();
  return tsnx::runProgram(argc, argv);
}
