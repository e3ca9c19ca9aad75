#pragma once

// The local file system as a scheme, the "data:" scheme, and the platform
// file helpers the file scheme and other SDK modules use directly.

#include <fstream>
#include <string>
#include <vector>

#include "VFS/VFSScheme.h"

namespace VFS {

namespace File {

class UriIsFolder : public Exception {
 public:
  explicit UriIsFolder(const std::string& path)
      : Exception("\"" + path + "\" is a folder and therefore cannot be opened.") {}
};

/// Opens for binary reading; throws UriIsFolder for an existing folder.
std::ifstream openInputFile(const std::string& path);
/// Opens for binary writing (create or truncate, no parent folders); throws UriIsFolder.
std::ofstream openOutputFile(const std::string& path);
bool exists(const std::string& path);
bool isDirectory(const std::string& path);
/// Entry names, not recursive, in the platform's order; empty when unreadable.
std::vector<std::string> listDirectory(const std::string& path);
/// As listDirectory, only names whose extension (without the dot) is `extension`.
std::vector<std::string> listDirectoryWithExtension(const std::string& path, const std::string& extension);
bool createDirectory(const std::string& path);
bool createDirectories(const std::string& path);
/// Removes a file or a folder with its contents; failures go to the system log.
bool remove(const std::string& path);
bool move(const std::string& source, const std::string& target);
bool copy(const std::string& source, const std::string& target);
/// On this platform the path itself.
std::string toNativePath(const std::string& path);

}  // namespace File

/// Files below an optional root folder. With a root, the URI path is taken
/// inside it: ".." segments cannot climb above the root.
class FileScheme : public Scheme {
 public:
  explicit FileScheme(std::string rootPath = std::string());
  URI resolve(const URI& uri) override;
  std::shared_ptr<std::istream> open(const URI& uri) override;
  std::string getData(const URI& uri, bool* ok) override;
  bool setData(const URI& uri, const std::string& data) override;

  /// The file path a URI of this scheme names.
  std::string getPhysicalPath(const URI& uri) const;
  const std::string& getRootPath() const { return rootPath; }

 private:
  std::string rootPath;
};

/// "data:<media type>;base64,<payload>"; other data URIs read as failures.
class DataScheme : public Scheme {
 public:
  URI resolve(const URI& uri) override { return uri; }
  std::shared_ptr<std::istream> open(const URI& uri) override { return streamFromContent(*this, uri); }
  std::string getData(const URI& uri, bool* ok) override;
  bool setData(const URI&, const std::string&) override { return false; }
};

}  // namespace VFS
