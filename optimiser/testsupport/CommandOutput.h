#pragma once
// Standard output of a shell command, for tests that ask an outside tool
// (an npm oracle, a reference encoder) about a file they wrote.
#include <cstdio>
#include <string>

namespace tsnx::test {

// Empty when the command cannot be started.
inline std::string commandOutput(const std::string& command) {
    std::string output;
    if (std::FILE* pipe = popen(command.c_str(), "r")) {
        char block[4096];
        std::size_t n;
        while ((n = std::fread(block, 1, sizeof block, pipe)) > 0) output.append(block, n);
        pclose(pipe);
    }
    return output;
}

} // namespace tsnx::test
