/*
 * Wraps the file-system calls used before writing and reading files. Directory creation and path
 * classification report through return values and error codes, so a missing or unreadable path
 * does not throw a filesystem exception. Reading goes through one path: readFile asks
 * openRegularFile for a stream, measures it by seeking to the end, and takes over the bytes only
 * after a complete read. Whoever receives the stream from openRegularFile must close it with
 * fclose.
 */
#include "settings/FileHelpers.h"

#include <cstdio>
#include <filesystem>
#include <new>
#include <system_error>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/io/quoted.hpp>

#include "settings/Logging.h"

namespace tsnio::utils {
namespace {

// This is 1 TiB, and a file of exactly this size still passes the check in readFile.
constexpr std::uint64_t kMaxFileBytes = std::uint64_t{1} << 40;

} // namespace

bool ensureDirectory(const std::string& path) {
  if (path.empty()) {
    return true;
  }
  std::error_code error;
  // symlink_status does not follow a final link, so a link whose target is gone counts as
  // existing. If the status query itself fails, control goes on to create_directories and its
  // result decides.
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
  // Without the npos test, dot + 1 would wrap to 0 and return the whole name. "a.tar.gz" gives
  // "gz" and "name." gives "".
  return dot == std::string::npos ? std::string() : fileName.substr(dot + 1);
}

PathKind pathKind(const std::string& path) {
  std::error_code error;
  const std::filesystem::file_type type = std::filesystem::status(path, error).type();
  if (type == std::filesystem::file_type::regular) return PathKind::RegularFile;
  // The type is none when the query failed, for example on a folder that may not be searched, so
  // such a path is reported as Missing too.
  if (type == std::filesystem::file_type::not_found || type == std::filesystem::file_type::none) {
    return PathKind::Missing;
  }
  return PathKind::Other;
}

std::FILE* openRegularFile(const std::string& path, bool* notRegular) {
  // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; the type
  // is then checked on the open descriptor, so nothing can swap it in between.
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) return nullptr;
  struct stat info {};
  if (fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(descriptor);
    if (notRegular) *notRegular = true;
    return nullptr;
  }
  // O_NONBLOCK was needed just for the open, so it is removed while the other status flags are
  // kept.
  const int flags = fcntl(descriptor, F_GETFL);
  if (flags < 0 || fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    ::close(descriptor);
    return nullptr;
  }
  std::FILE* file = fdopen(descriptor, "rb");
  // After a successful fdopen the stream owns the descriptor and fclose closes both. After a
  // failed one it still belongs to this function.
  if (!file) ::close(descriptor);
  return file;
}

bool FileBuffer::readFile(const std::string& path) {
  bool notRegular = false;
  std::FILE* file = openRegularFile(path, &notRegular);
  if (!file) {
    if (notRegular) {
      data.reset();
      size = 0;
    }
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
      // The nothrow form turns a failed allocation into a false return. An empty file allocates
      // nothing: the result is true with data null and size 0, so callers must look at size before
      // using data.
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
