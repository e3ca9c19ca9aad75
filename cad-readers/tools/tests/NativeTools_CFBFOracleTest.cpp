// The compound files of the test writer, read by an independent reader (npm
// cfb): the same streams at the same paths with the same bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "testsupport/INVTest_CompoundFileWriter.h"
#include "testsupport/INVTest_TempFolder.h"

namespace ferrox::internal {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The 64-bit FNV-1a hash in hex without leading zeros. Lines are compared as text, so the script
// has to print the same form.
std::string Fnv1a(const Bytes& bytes) {
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (std::uint8_t b : bytes) {
    hash ^= b;
    hash *= 0x100000001b3ull;
  }
  std::ostringstream out;
  out << std::hex << hash;
  return out.str();
}

// The low byte of i * 7 repeats every 256 bytes and would make all 512-byte sectors alike; i / 509
// shifts it, so swapped neighbours are noticed.
Bytes Pattern(std::size_t size, std::uint8_t seed) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(seed * 31 + i * 7 + i / 509);
  return bytes;
}

// Writes each sample to a file, hands all the paths to one node command and compares its lines,
// each with path, size and hash, to those collected while writing.
TEST(NativeTools_CFBFOracleTest, NpmCfbReadsTheWritersFiles) {
  struct Sample {
    std::string name;
    int version;
    bool chains;
    std::vector<std::pair<std::string, Bytes>> streams;
  };
  std::vector<Sample> samples = {
      {"document_v3", 3, false,
       {{"UFRxDoc", Pattern(300, 1)},
        {"\005PypkizqiUjudbposAayal4qdGf", Pattern(200, 2)},
        {"RSeStorage/M1", Pattern(4095, 3)},
        {"RSeStorage/B1", Pattern(4096, 4)},
        {"RSeStorage/V1/RSeDb", Pattern(70, 5)},
        {"RSeStorage/RSeEmbeddings/Contents", Pattern(9000, 6)},
        {"Empty", {}}}},
      {"document_v4", 4, false, {{"A", Pattern(100, 7)}, {"S/B", Pattern(5000, 8)}, {"S/T/C", Pattern(4096, 9)}}},
      {"chain_v3", 3, true, {}},
      {"difat_v3", 3, false, {{"Big", Pattern(7'500'000, 10)}, {"Small", Pattern(10, 11)}}},
  };
  // Fills chain_v3, found by its place in the list, with sizes from 0 to 39 * 13 = 507, so its
  // first stream is empty.
  for (int i = 0; i < 40; ++i) {
    samples[2].streams.emplace_back("S" + std::to_string(i), Pattern(i * 13, static_cast<std::uint8_t>(i)));
  }

  std::vector<std::string> expected;
  std::string command = "node \"" KW_CFB_ORACLE_SCRIPT "\"";
  for (const Sample& sample : samples) {
    INVTest_CompoundFileWriter writer(sample.version);
    writer.SetSiblingChains(sample.chains);
    for (const auto& [path, bytes] : sample.streams) {
      writer.AddStream(path, bytes);
      expected.push_back(path + "\t" + std::to_string(bytes.size()) + "\t" + Fnv1a(bytes));
    }
    const Bytes file = writer.Write();
    const std::string path = INVTest_TempFolder::OfProgram() + "cfb_oracle_" + sample.name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()), file.size());
    command += " \"" + path + "\"";
  }
  command = "NODE_PATH=\"" KW_NODE_MODULES_DIR "\" " + command;

  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  std::array<char, 4096> buffer;
  while (std::size_t n = fread(buffer.data(), 1, buffer.size(), pipe)) output.append(buffer.data(), n);
  const int status = pclose(pipe);
  // Exit status 3 is taken to mean that the npm package is absent and skips the test; any other
  // failure is reported with the script's output.
  if (WIFEXITED(status) && WEXITSTATUS(status) == 3) {
    GTEST_SKIP() << "npm cfb is not installed in " KW_NODE_MODULES_DIR;
  }
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;

  std::vector<std::string> actual;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    // A line without a tab is kept whole, since npos + 1 is 0, and then shows up in the
    // comparison.
    actual.push_back(line.substr(line.find('\t') + 1));  // without the file name
  }
  // Sorting makes the order of the streams irrelevant but keeps duplicates. The lines of all
  // samples are compared together, without saying which file they came from.
  std::sort(actual.begin(), actual.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(actual, expected);
}

}  // namespace
}  // namespace ferrox::internal
