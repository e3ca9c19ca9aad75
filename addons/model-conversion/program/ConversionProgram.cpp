// orv-model-convert <input> <output> <quality level 0-3>: one conversion of
// the add-on, run by its worker as a child process so that a translator that
// crashes or stalls ends this process, not the worker's host. It reads,
// processes and writes through the CAD kit as the add-on did in its own
// process, and writes its records (ConversionRecords.h) to descriptor 3:
// the progress (0, 0), (33, 1), (66, 2) and (100, 5), then the counts, or
// the refusal's message. Exit code 0 with the counts, 1 with a refusal, 2
// for wrong arguments.

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "ConversionProcess.h"
#include "ConversionRecords.h"
#include "FerroxModelConverter.h"
#include "kit/Base/Base_ProgramAllocator.h"

namespace {

// OpenCASCADE's memory manager is chosen before any library initialises
// (Base_ProgramAllocator.h says which and why).
[[gnu::used, gnu::section(".preinit_array")]] void (*const kChooseAllocator)(int, char**, char**) =
    &ferrox::Base_ChooseProgramAllocator;

// Writes a record whole; a host that is gone takes this process with it
// (the parent-death signal), so a failed write is not retried.
void send(const std::string& record) {
  std::size_t written = 0;
  while (written < record.size()) {
    const ssize_t count = ::write(orv::kConversionChannel, record.data() + written, record.size() - written);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return;
    written += static_cast<std::size_t>(count);
  }
}

} // namespace

int main(int argc, char** argv) {
  // Ends with the worker thread that started it, should the host die first.
  const pid_t host = ::getppid();
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (::getppid() != host) return 1;
  ::signal(SIGPIPE, SIG_IGN);

  if (argc != 4 || std::string(argv[3]).size() != 1 || argv[3][0] < '0' || argv[3][0] > '3') {
    std::fprintf(stderr, "usage: orv-model-convert <input> <output> <quality level 0-3>\n");
    return 2;
  }
  const std::string input = argv[1];
  const std::string output = argv[2];
  try {
    const auto converter = std::make_unique<orv::FerroxModelConverter>();
    converter->qualityLevel = argv[3][0] - '0';
    send(orv::progressRecord(0, 0));
    converter->read(input);
    send(orv::progressRecord(33, 1));
    converter->process();
    send(orv::progressRecord(66, 2));
    const orv::ModelStats stats = converter->stats;
    if (stats.triangleCount > 0) converter->write(output);
    send(orv::progressRecord(100, 5));
    send(orv::resultRecord(stats));
    return 0;
  } catch (const std::bad_alloc&) {
    send(orv::errorRecord("Failed to convert:" + input + ": out of memory"));
  } catch (const std::exception& error) {
    send(orv::errorRecord(error.what()));
  }
  return 1;
}
