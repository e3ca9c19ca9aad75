#include "kit/Base/Base_FileSystemHelper.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/filesystem/operations.hpp>
#include <cerrno>
#include <cstring>
#include <exception>
#include <string>

#include "kit/Base/Base_Exception.h"
#include "kit/Base/Base_UnicodeCoding.h"

namespace ferrox {

namespace {

[[noreturn]] void ThrowMapFailure(const Base_UTF16String& path, const std::string& reason) {
  throw Base_Exception(Base_UTF16String("Cannot map file ") + path + ": " + reason);
}

// What is at a path that is not a regular file, or null for a regular file.
const char* NotRegular(mode_t mode) {
  if (S_ISREG(mode)) return nullptr;
  if (S_ISDIR(mode)) return "Is a directory";
  if (S_ISFIFO(mode)) return "not a regular file (a named pipe)";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "not a regular file (a device)";
  if (S_ISSOCK(mode)) return "not a regular file (a socket)";
  return "not a regular file";
}

// Why the path cannot be read as a regular file, or empty when it can; the
// file's status is left in info. The path is looked at before anything is
// opened, and then opened without blocking and looked at again through the
// descriptor: opening a named pipe waits for a writer and opening a device
// may act on it, so neither is ever opened in the blocking mode.
std::string RegularFailure(const std::string& native, struct stat& info) {
  if (::stat(native.c_str(), &info) != 0) return std::strerror(errno);
  if (const char* kind = NotRegular(info.st_mode)) return kind;
  const int descriptor = ::open(native.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (descriptor < 0) return std::strerror(errno);
  const int statResult = ::fstat(descriptor, &info);
  const int statError = errno;
  ::close(descriptor);
  if (statResult != 0) return std::strerror(statError);
  if (const char* kind = NotRegular(info.st_mode)) return kind;
  return {};
}

}  // namespace

boost::filesystem::path Base_FileSystemHelper::ToBoostPath(const Base_UTF16String& path) {
  std::string bytes;
  internal::AppendUTF16AsUTF8(path.View(), true, bytes);
  return boost::filesystem::path(bytes);
}

Base_UTF16String Base_FileSystemHelper::FromBoostPath(const boost::filesystem::path& path) {
  Base_UTF16String::Storage units;
  internal::AppendUTF8AsUTF16(path.native(), true, units);
  return Base_UTF16String(std::move(units));
}

Base_UTF16String Base_FileSystemHelper::ToNativePath(const Base_UTF16String& path) {
  Base_UTF16String::Storage units = path.Units();
  for (char16_t& unit : units) {
    if (unit == u'\\') {
      unit = u'/';
    }
  }
  return Base_UTF16String(std::move(units));
}

bool Base_FileSystemHelper::FileExists(const Base_UTF16String& path) {
  boost::system::error_code error;
  return boost::filesystem::exists(ToBoostPath(path), error) && !error;
}

std::string Base_FileSystemHelper::RegularFileFailure(const Base_UTF16String& path) {
  struct stat info {};
  return RegularFailure(ToBoostPath(path).native(), info);
}

boost::iostreams::mapped_file_source Base_FileSystemHelper::MapFileForRead(const Base_UTF16String& path) {
  const std::string native = ToBoostPath(path).native();
  // Checked here first, for the system's reason of a failure (boost's
  // exception text does not carry it) and for the size: an empty file
  // cannot be mapped.
  struct stat info {};
  const std::string failure = RegularFailure(native, info);
  if (!failure.empty()) {
    ThrowMapFailure(path, failure);
  }
  boost::iostreams::mapped_file_source mapping;
  if (info.st_size == 0) {
    return mapping;
  }
  try {
    mapping.open(native);
  } catch (const std::exception& error) {
    ThrowMapFailure(path, error.what());
  }
  if (!mapping.is_open()) {
    ThrowMapFailure(path, "the file could not be mapped");
  }
  return mapping;
}

}  // namespace ferrox
