// The memory manager a conversion program chooses for OpenCASCADE before its
// libraries initialise (Base_ProgramAllocator.h): this test program chooses
// it the way cad-convert does and runs itself with the environments a caller
// may give, the child reporting which manager OpenCASCADE uses and what it
// sees of MMGT_OPT.
#include <gtest/gtest.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <Standard.hxx>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kit/Base/Base_ProgramAllocator.h"

namespace {

[[gnu::used, gnu::section(".preinit_array")]] void (*const kChooseAllocator)(int, char**, char**) =
    &ferrox::Base_ChooseProgramAllocator;

constexpr const char* kChildVariable = "FERROX_ALLOCATOR_REPORT";

// The manager OpenCASCADE allocates through: the C library's malloc
// ("malloc") when many small blocks show in its arena, else oneTBB's
// scalable allocator ("scalable"), whose pools are mapped apart from it.
std::string Manager() {
  constexpr int kBlocks = 4096;
  constexpr std::size_t kSize = 96;
  std::vector<void*> blocks(kBlocks);
  const std::size_t before = ::mallinfo2().uordblks;
  for (void*& block : blocks) block = Standard::Allocate(kSize);
  const std::size_t after = ::mallinfo2().uordblks;
  for (void* block : blocks) Standard::Free(block);
  return after - before >= kBlocks * kSize / 2 ? "malloc" : "scalable";
}

struct Report {
  int status = -1;
  std::string text;
};

// Runs this program's child test with MMGT_OPT unset (nullptr) or set to
// `value`, the rest of the environment as this process has it.
Report RunChild(const char* value) {
  std::vector<std::string> variables;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (std::strncmp(*entry, "MMGT_OPT=", 9) != 0) variables.emplace_back(*entry);
  }
  if (value != nullptr) variables.push_back(std::string("MMGT_OPT=") + value);
  variables.push_back(std::string(kChildVariable) + "=1");
  std::vector<char*> environment;
  for (std::string& variable : variables) environment.push_back(variable.data());
  environment.push_back(nullptr);

  std::string program = "/proc/self/exe";
  std::string filter = "--gtest_filter=ProgramAllocatorChild.Reports";
  char* const arguments[] = {program.data(), filter.data(), nullptr};
  int channel[2];
  if (::pipe(channel) != 0) return {};
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_adddup2(&actions, channel[1], 1);
  ::posix_spawn_file_actions_addclose(&actions, channel[0]);
  pid_t child = 0;
  const int spawned = ::posix_spawn(&child, program.c_str(), &actions, nullptr, arguments, environment.data());
  ::posix_spawn_file_actions_destroy(&actions);
  ::close(channel[1]);
  Report report;
  char buffer[4096];
  for (ssize_t count; (count = ::read(channel[0], buffer, sizeof buffer)) > 0;) report.text.append(buffer, count);
  ::close(channel[0]);
  if (spawned != 0) return report;
  int status = 0;
  ::waitpid(child, &status, 0);
  report.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return report;
}

TEST(ProgramAllocatorChild, Reports) {
  if (std::getenv(kChildVariable) == nullptr) GTEST_SKIP() << "run by ProgramAllocator.* with its environment";
  const char* value = std::getenv("MMGT_OPT");
  std::printf("[manager %s] [MMGT_OPT %s]\n", Manager().c_str(), value == nullptr ? "unset" : value);
}

// A caller's MMGT_OPT wins (an empty one is OpenCASCADE's default, 0); the
// program sees the environment it was given.
TEST(ProgramAllocator, ScalableUnlessTheCallerChose) {
  struct Case {
    const char* value;
    const char* manager;
    const char* seen;
  };
  const Case cases[] = {
      {nullptr, "scalable", "unset"},
      {"2", "scalable", "2"},
      {"0", "malloc", "0"},
      {"", "malloc", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value == nullptr ? "MMGT_OPT unset" : std::string("MMGT_OPT=") + c.value);
    const Report report = RunChild(c.value);
    ASSERT_EQ(report.status, 0) << report.text;
#if defined(KW_TEST_SANITIZED)
    // The sanitizer's allocator does not fill malloc's arena: only the
    // environment is told.
    const std::string expected = std::string("[MMGT_OPT ") + c.seen + "]";
#else
    const std::string expected = std::string("[manager ") + c.manager + "] [MMGT_OPT " + c.seen + "]";
#endif
    EXPECT_NE(report.text.find(expected), std::string::npos)
        << report.text;
  }
}

}  // namespace
