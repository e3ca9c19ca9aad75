#pragma once
// The Khronos glTF validator (npm gltf-validator) as a test oracle.
#include "testsupport/CommandOutput.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace tsnx::test {

// The validator's verdict ("errors 0" when clean), or empty when it is not
// installed.
inline std::string validateGltf(const std::string& file) {
    if (!std::filesystem::exists(std::filesystem::path(TSN_NODE_MODULES_DIR) / "gltf-validator") ||
        std::system("node --version > /dev/null 2>&1") != 0)
        return "";
    const std::string command = "NODE_PATH=" TSN_NODE_MODULES_DIR " node " TSN_GLTF_TEST_DIR "/validate_gltf.js '" + file + "'";
    return commandOutput(command);
}

} // namespace tsnx::test

#define EXPECT_VALID(file)                                                         \
    do {                                                                           \
        const std::string verdict = ::tsnx::test::validateGltf(file);              \
        if (!verdict.empty()) {                                                    \
            EXPECT_EQ(verdict, "errors 0\n") << (file);                            \
        }                                                                          \
    } while (0)
