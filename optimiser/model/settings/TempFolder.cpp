/*
 * Makes scratch folders under one process-private root and cleans them up when their owner goes
 * away. create() takes the next counter value, obtains the root from privateRoot(), turns the
 * number into a name with randomString() and makes the directory. filePath() records the paths it
 * builds in files, and the destructor works through that list before it looks at what remains. The
 * root is removed at exit without recursion, so folders must be gone by then for that to succeed.
 */
#include "settings/TempFolder.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <random>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace tsnio::utils {
namespace {

std::atomic<std::uint32_t> folderCounter{1};

// The process's private root, made on first use and removed at exit when
// nothing is left in it.
const std::string& privateRoot() {
  // The string is allocated and never deleted, so the exit handler can still read it. The set-up
  // runs once: if it returns early, the root stays empty and later create() calls return null
  // without another try.
  static std::once_flag once;
  static std::string* root = new std::string;
  std::call_once(once, [] {
    std::error_code error;
    const fs::path base = fs::temp_directory_path(error);
    if (error) {
      return;
    }
    std::string pattern = (base / "hvk-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      return;
    }
    *root = pattern;
    std::atexit([] {
      std::error_code ignored;
      fs::remove(privateRoot(), ignored); // only succeeds when empty
    });
  });
  return *root;
}

} // namespace

std::string randomString(std::uint32_t seed, std::size_t length) {
  // Seeds 0 and 2147483647 both reduce to 0 and start from 1, because a multiplicative generator
  // in state 0 would stay there.
  std::uint32_t state = seed % 2147483647u;
  std::minstd_rand generator(state == 0 ? 1 : state);
  std::uniform_int_distribution<int> letter(0, 25);
  std::string text(length, 'a');
  for (char& c : text) {
    c = static_cast<char>('a' + letter(generator));
  }
  return text;
}

std::shared_ptr<TempFolder> TempFolder::create() {
  const std::uint32_t number = folderCounter.fetch_add(1);
  try {
    const std::string& root = privateRoot();
    if (root.empty()) {
      return nullptr;
    }
    const std::string path = (fs::path(root) / randomString(number, 10)).string();
    if (mkdir(path.c_str(), 0700) != 0) { // exclusive: fails when the name exists
      return nullptr;
    }
    return std::make_shared<TempFolder>(path);
  } catch (const std::exception&) {
    return nullptr;
  }
}

TempFolder::TempFolder(std::string folderPath) : path(std::move(folderPath)) {}

std::string TempFolder::filePath(const std::string& name) {
  const fs::path relative(name);
  if (relative.has_parent_path()) {
    fs::create_directories(fs::path(path) / relative.parent_path());
  }
  const std::string full = (fs::path(path) / relative).string();
  files.push_back(full);
  return full;
}

TempFolder::~TempFolder() {
  std::error_code error;
  for (const std::string& file : files) {
    fs::remove(file, error); // a file, a link or an empty folder
  }
  files.clear();
  bool onlyFolders = true;
  for (fs::directory_iterator it(path, error), end; !error && it != end; it.increment(error)) {
    std::error_code statusError;
    if (!fs::is_directory(it->path(), statusError)) {
      onlyFolders = false;
      break;
    }
  }
  if (onlyFolders) {
    fs::remove_all(path, error); // removes links as links
  }
}

} // namespace tsnio::utils
