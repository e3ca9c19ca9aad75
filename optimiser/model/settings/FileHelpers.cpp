#include "settings/FileHelpers.h"

#include <cstdio>
#include <filesystem>
#include <new>
#include <system_error>
#include <sys/stat.h>

#include <boost/io/quoted.hpp>

#include "settings/Logging.h"

namespace tsnio::utils {
namespace {

constexpr std::uint64_t kMaxFileBytes = std::uint64_t{1} << 40;

} // namespace

bool ensureDirectory(const std::string& path) {
  if (path.empty()) {
    return true;
  }
  std::error_code error;
  if (std::filesystem::symlink_status(path, error).type() != std::filesystem::file_type::not_found && !error) {
    return true;
  }
  tsnx::logInfo(3) << "Directory " << boost::io::quoted(path, '&') << " does not exist, will be created." << std::endl;
  std::filesystem::create_directories(path, error);
  if (error) {
    tsnx::logError(1) << "Could not create directory " << boost::io::quoted(path, '&') << " : " << error.message()
                      << std::endl;
    return false;
  }
  return true;
}

std::string getExtension(const std::string& fileName) {
  const std::size_t dot = fileName.rfind('.');
  return dot == std::string::npos ? std::string() : fileName.substr(dot + 1);
}

bool FileBuffer::readFile(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    return false;
  }
  data.reset();
  size = 0;
  bool complete = false;
  struct stat info {};
  const bool regular = fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode);
  if (regular && std::fseek(file, 0, SEEK_END) == 0) {
    const long end = std::ftell(file);
    // Sizes beyond what the allocator can hand out are refused up front.
    if (end >= 0 && static_cast<std::uint64_t>(end) <= kMaxFileBytes && std::fseek(file, 0, SEEK_SET) == 0) {
      const auto length = static_cast<std::uint64_t>(end);
      std::unique_ptr<std::uint8_t[]> bytes(length > 0 ? new (std::nothrow) std::uint8_t[length] : nullptr);
      if (length == 0 || bytes) {
        const std::size_t read = length > 0 ? std::fread(bytes.get(), 1, length, file) : 0;
        if (read == length) {
          data = std::move(bytes);
          size = length;
          complete = true;
        }
      }
    }
  }
  std::fclose(file);
  return complete;
}

} // namespace tsnio::utils
