#pragma once
// Small file-system helpers of the exporters, report writers and the command line.

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace tsnio::utils {

// True when the path is empty or something exists there. Otherwise logs
// "Directory "<path>" does not exist, will be created." on info, creates the
// folder with every missing level and returns whether that worked (a failure
// is logged as an error). Paths are quoted as boost paths quote themselves:
// '"' and '&' inside are preceded by '&'.
bool ensureDirectory(const std::string& path);

// Whether a path names a regular file (following symbolic links), nothing,
// or something else: a folder, a FIFO, a device or a socket, which readers
// refuse (opening a FIFO for reading blocks until a writer comes).
enum class PathKind { Missing, RegularFile, Other };
PathKind pathKind(const std::string& path);

// Opens a file for reading ("rb") only when it is a regular file, without
// blocking on a FIFO or a device. Null when it cannot be opened, or when it
// is not a regular file (notRegular, when given, is then set to true).
std::FILE* openRegularFile(const std::string& path, bool* notRegular = nullptr);

// The characters after the last '.' of the whole text, or "" without a '.'.
std::string getExtension(const std::string& fileName);

// A whole file in memory.
struct FileBuffer {
  std::unique_ptr<std::uint8_t[]> data;
  std::uint64_t size = 0;

  // Reads the file. False, buffer unchanged, when it cannot be opened; false
  // with an empty buffer when the file cannot be read in full (it shrank, is
  // not a regular file, or is too large to hold).
  bool readFile(const std::string& path);
};

} // namespace tsnio::utils
