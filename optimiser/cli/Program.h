#pragma once
// The whole run of tsnx: banner, option parsing and checks, help, default
// configuration file, pipeline build, run, metrics file, exit code.

namespace tsnx {

int runProgram(int argc, const char* const* argv);

} // namespace tsnx
