#pragma once

#include <cstddef>
#include <functional>

#include "kit/Base/Base_Export.h"

namespace ferrox {

// The threads the kit's conversions run their independent work on (the
// parts of a model read and meshed side by side). Their number is the
// machine's (std::thread::hardware_concurrency, at least 1), capped by the
// limit a program sets or, without one, by the environment variable
// FERROX_THREADS (a positive whole number; another value is ignored with a
// warning).
class FERROX_EXPORT Base_Threads {
public:
  static constexpr const char* kEnvironmentVariable = "FERROX_THREADS";

  // The number of threads work is spread over.
  static unsigned Count();
  // Caps the count for the process (0: no cap of the program's own, the
  // environment variable's holds).
  static void SetLimit(unsigned limit) noexcept;
  // The environment variable's cap, or 0 when it is unset or not a
  // positive whole number.
  static unsigned EnvironmentLimit();

  // Runs task(0) ... task(count - 1) on up to Count() threads (the calling
  // one among them; oneTBB's, so that parallel loops inside the tasks
  // share them) and returns when all have run, in any order. An exception
  // a task lets out stops no other task; the one of the lowest index is
  // rethrown once all have ended. A ForEach run by a task of another runs
  // in the outer one's threads, so nested loops keep to the count.
  static void ForEach(std::size_t count, const std::function<void(std::size_t)>& task);
};

}  // namespace ferrox
