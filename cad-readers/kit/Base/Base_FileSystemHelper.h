#pragma once

#include <boost/filesystem/path.hpp>
#include <boost/iostreams/device/mapped_file.hpp>
#include <string>

#include "kit/Base/Base_Export.h"
#include "kit/Base/Base_UTF16String.h"

namespace ferrox {

// Paths between the kit's text and the file system. A Linux file name is
// bytes: FromBoostPath keeps the bytes of a name that are not UTF-8 as the
// lone surrogates U+DC80 to U+DCFF and ToBoostPath restores them, so that
// every file name survives both ways.
class FERROX_EXPORT Base_FileSystemHelper {
public:
  static boost::filesystem::path ToBoostPath(const Base_UTF16String& path);
  static Base_UTF16String FromBoostPath(const boost::filesystem::path& path);

  // Every "\" becomes "/" (stored paths come from Windows); a leading "C:"
  // or "//server/share" stays the leading element.
  static Base_UTF16String ToNativePath(const Base_UTF16String& path);

  // True when something exists at the path (a file, a folder, a device).
  static bool FileExists(const Base_UTF16String& path);

  // Why the path cannot be read as a regular file ("No such file or
  // directory", "Is a directory", "not a regular file (a named pipe)", …),
  // or empty when it can. Nothing is opened in a mode that blocks, so a
  // named pipe or a device is refused at once; readers call this before they
  // open a file by its path.
  static std::string RegularFileFailure(const Base_UTF16String& path);

  // Maps the whole file read-only; a path that is not a regular file is
  // refused as RegularFileFailure says. An empty file gives a mapping that is not
  // open, of size 0; a file that cannot be opened or mapped throws
  // Base_Exception with the path and the system's reason. A file cut short
  // by another process while it is mapped raises SIGBUS when the lost part is
  // read.
  static boost::iostreams::mapped_file_source MapFileForRead(const Base_UTF16String& path);
};

}  // namespace ferrox
