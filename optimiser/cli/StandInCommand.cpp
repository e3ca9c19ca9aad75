/*
 * Fails each run with an Unsupported status that quotes the option name, leaving stack and metrics
 * untouched.
 */
#include "cli/StandInCommand.h"

namespace tsnx {

StandInCommand::StandInCommand(std::string optionName) : optionName_(std::move(optionName)) {}

tsn::Status StandInCommand::execute(tsn::Metrics&) {
  return tsn::Status(tsn::Status::Unsupported,
                     "The build you are using does not support the command '" + optionName_ + "'.");
}

} // namespace tsnx
