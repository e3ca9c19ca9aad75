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

boost::iostreams::mapped_file_source Base_FileSystemHelper::MapFileForRead(const Base_UTF16String& path) {
  const std::string native = ToBoostPath(path).native();
  // Opened here first, for the system's reason of a failure (boost's
  // exception text does not carry it) and for the size: an empty file
  // cannot be mapped.
  const int descriptor = ::open(native.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) {
    ThrowMapFailure(path, std::strerror(errno));
  }
  struct stat info {};
  const int statResult = ::fstat(descriptor, &info);
  const int statError = errno;
  ::close(descriptor);
  if (statResult != 0) {
    ThrowMapFailure(path, std::strerror(statError));
  }
  if (S_ISDIR(info.st_mode)) {
    ThrowMapFailure(path, std::strerror(EISDIR));
  }
  if (!S_ISREG(info.st_mode)) {
    ThrowMapFailure(path, "not a regular file");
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
