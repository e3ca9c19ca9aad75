#include "base/CoreServices.h"

#include <algorithm>
#include <iostream>
#include <memory>

#include <omp.h>

namespace tsn {
namespace {

// Non-owning holder of a stream; releasing the last reference frees the
// holder, never the stream.
struct StreamWrapper {
  std::ostream* stream;
};

struct CoreLogState {
  int level = 3;
  std::shared_ptr<StreamWrapper> error = std::make_shared<StreamWrapper>(StreamWrapper{&std::cerr});
  // Warnings go with the errors to standard error, so that what a command
  // prints as its result can be piped alone.
  std::shared_ptr<StreamWrapper> warning = std::make_shared<StreamWrapper>(StreamWrapper{&std::cerr});
  std::shared_ptr<StreamWrapper> info = std::make_shared<StreamWrapper>(StreamWrapper{&std::cout});
};

// Never destroyed, so that messages written while the process exits still
// find their slots.
CoreLogState& state() {
  static CoreLogState* instance = new CoreLogState;
  return *instance;
}

} // namespace

int getLogLevel() { return state().level; }
void setLogLevel(int level) { state().level = level; }

std::ostream& errorStream() { return *state().error->stream; }
std::ostream& warningStream() { return *state().warning->stream; }
std::ostream& infoStream() { return *state().info->stream; }

void setErrorStream(std::ostream& stream) { state().error = std::make_shared<StreamWrapper>(StreamWrapper{&stream}); }
void setWarningStream(std::ostream& stream) { state().warning = std::make_shared<StreamWrapper>(StreamWrapper{&stream}); }
void setInfoStream(std::ostream& stream) { state().info = std::make_shared<StreamWrapper>(StreamWrapper{&stream}); }

void setThreadCount(int count) {
  omp_set_num_threads(count > 0 ? count : std::max(1, omp_get_num_procs()));
}

std::string getVersion() { return "5.4.3"; }

} // namespace tsn
