#pragma once
// Scratch folders of the optimiser (USD/USDZ packing and unpacking). Every
// folder lies inside one folder private to the process ("hvk-XXXXXX" under
// the system's temporary folder, mode 0700), is named by ten lower-case
// letters from a process-wide counter, and is created exclusively.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tsnio::utils {

class TempFolder {
public:
  // A new folder, or an empty pointer when it cannot be made.
  static std::shared_ptr<TempFolder> create();

  explicit TempFolder(std::string path);
  // Removes what was handed out; then, when only folders are left (links are
  // followed for this test), removes the folder with everything under it
  // without following links. Failures to remove are ignored.
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // The folder itself, or the path of a file in it: creates the sub-folders
  // the name holds (throws the file-system error when that fails) and records
  // the path for the clean-up. The file itself is not created.
  std::string filePath() const { return path; }
  std::string filePath(const std::string& name);

  std::string path;
  std::vector<std::string> files;
};

// Letters 'a'..'z' from the minimal-standard generator (multiplier 48271)
// seeded with seed mod 2147483647 (0 becomes 1).
std::string randomString(std::uint32_t seed, std::size_t length);

} // namespace tsnio::utils
