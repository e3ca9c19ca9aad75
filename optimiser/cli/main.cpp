// tsnx, the model optimiser's command-line program.

#include "cli/Program.h"
#include "settings/Settings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

namespace {

// Two choices of the runtime libraries are read only when the program is
// loaded, so a start without them made runs itself again with them; what the
// caller set is kept.
//
// Threads waiting for the next parallel stage sleep instead of spinning: the
// stages are short and far apart (a decimation's collapses run on one thread
// between them), and spinning workers burned twice the processor time of the
// whole run for a few percent of its wall time.
//
// The allocator asks for transparent huge pages on the memory it maps: a
// decimation's large arrays are mapped when allocated and given back when
// freed (SimplificationCommand.cpp), and every first touch of a 4 KiB page
// is a fault of its own. With 2 MiB pages the faults of a million-triangle
// run cost a tenth of its time less. Only advice: where the kernel offers no
// huge pages nothing changes.
bool chooseRuntimeDefaults() {
#if defined(__linux__)
  bool changed = false;
  if (std::getenv("OMP_WAIT_POLICY") == nullptr && setenv("OMP_WAIT_POLICY", "PASSIVE", 1) == 0) changed = true;
#if defined(__GLIBC__)
  const char* tunables = std::getenv("GLIBC_TUNABLES");
  if (tunables == nullptr || std::strstr(tunables, "glibc.malloc.hugetlb") == nullptr) {
    std::string value = tunables && *tunables ? std::string(tunables) + ":" : std::string();
    value += "glibc.malloc.hugetlb=1";
    if (setenv("GLIBC_TUNABLES", value.c_str(), 1) == 0) changed = true;
  }
#endif
  return changed;
#else
  return false;
#endif
}

void startAgainWithRuntimeDefaults(char** argv) {
#if defined(__linux__)
  if (!chooseRuntimeDefaults()) return;
  execv("/proc/self/exe", argv);
  // Not replaced: the run goes on with the runtime's own defaults.
#else
  (void)argv;
#endif
}

} // namespace

int main(int argc, char** argv) {
  if (argc > 0) startAgainWithRuntimeDefaults(argv);
  // Every setting holds its default before any option is read.
  tsnx::initSettingsStore();
  return tsnx::runProgram(argc, argv);
}
