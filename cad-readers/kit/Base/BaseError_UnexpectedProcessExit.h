#pragma once

#include "kit/Base/Base_Exception.h"
#include "kit/Base/Base_Export.h"

namespace ferrox {

// A reading process that ended before it answered, with its exit code. The
// kit reads in its own process and never throws it; callers that also
// serve out-of-process readers catch it.
class FERROX_EXPORT BaseError_UnexpectedProcessExit : public Base_Exception {
public:
  explicit BaseError_UnexpectedProcessExit(int exitCode);
  ~BaseError_UnexpectedProcessExit() override;

  int ExitCode() const noexcept { return myExitCode; }

private:
  int myExitCode;
};

}  // namespace ferrox
