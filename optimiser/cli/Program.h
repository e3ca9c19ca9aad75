#pragma once
// The whole run of tsnx: banner, option parsing and checks, help, default
// configuration file, pipeline build, run, metrics file, exit code.

#include <string>
#include <vector>

#include "cli/Command.h"

namespace tsnx {

int runProgram(int argc, const char* const* argv);

// Parses the arguments (without the program name), checks them, prints the
// help when asked, reads the default configuration file and builds the
// pipeline. Returns 0 to go on and run it, 1 after reporting a bad command
// line, or -1 when it printed the version that --version (or a prefix of it)
// asked for and nothing is to run; no exception leaves it.
int prepareRun(const std::vector<std::string>& arguments, const std::string& programName, CommandPipeline& pipeline,
               std::string& metricsId);

} // namespace tsnx
