#pragma once

#include <boost/filesystem/path.hpp>
#include <boost/iostreams/device/mapped_file.hpp>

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

  // Maps the whole file read-only. An empty file gives a mapping that is not
  // open, of size 0; a file that cannot be opened or mapped throws
  // Base_Exception with the path and the system's reason. A file cut short
  // by another process while it is mapped raises SIGBUS when the lost part is
  // read.
  static boost::iostreams::mapped_file_source MapFileForRead(const Base_UTF16String& path);
};

}  // namespace ferrox
