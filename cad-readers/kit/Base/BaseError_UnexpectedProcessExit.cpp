/*
 * Writes the exit code into the message and also keeps it as a number, so callers need not parse
 * the text.
 */
#include "kit/Base/BaseError_UnexpectedProcessExit.h"

#include <string>

namespace ferrox {

BaseError_UnexpectedProcessExit::BaseError_UnexpectedProcessExit(int exitCode)
    : Base_Exception("the reading process ended unexpectedly with exit code " + std::to_string(exitCode)),
      myExitCode(exitCode) {}

BaseError_UnexpectedProcessExit::~BaseError_UnexpectedProcessExit() = default;

}  // namespace ferrox
