#pragma once
// The Khronos glTF validator (npm "gltf-validator", run in Node) on a file a
// test wrote: its verdict line, "errors 0\n" when the file is clean, or empty
// when Node or the validator is not installed here.
#include "testsupport/CommandOutput.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace tsnx::testing {

inline std::string gltfValidatorVerdict(const std::string& file) {
  const std::string modules = TSN_NODE_MODULES_DIR;
  if (!std::filesystem::exists(modules + "/gltf-validator") || std::system("node --version > /dev/null 2>&1") != 0) {
    return "";
  }
  return tsnx::test::commandOutput("NODE_PATH='" + modules + "' node '" + std::string(TSN_FORMAT_FIXTURES) +
                                   "/gltf/tests/validate_gltf.js' '" + file + "'");
}

// Expects the clean verdict where the validator runs here.
inline void expectValid(const std::string& file) {
  const std::string verdict = gltfValidatorVerdict(file);
  if (!verdict.empty()) {
    EXPECT_EQ(verdict, "errors 0\n") << file;
  }
}

} // namespace tsnx::testing
